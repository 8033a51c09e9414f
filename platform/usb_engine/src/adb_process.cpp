#include "adb_process.h"

namespace usb_engine_impl {

namespace {

const DWORD kPeekIntervalMs = 20;
// How long past the time-out the caller waits for the run to end its child.
const DWORD kEndingSlackMs = 1000;

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h) CloseHandle(h);
    }
};

void TakeAvailable(HANDLE pipe, std::string& text) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || !got) {
            return;
        }
        text.append(buffer, got);
    }
}

// The pipe is read by peeking instead of to its end: an adb that starts its
// server hands the pipe on to the server, which never closes it. A child
// still running at the deadline or the cancel is ended.
AdbRun CarryOut(std::wstring command, ULONGLONG deadline, HANDLE cancel) {
    AdbRun run;
    Handle read, write;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read.h, &write.h, &inherit, 0) || !SetHandleInformation(read.h, HANDLE_FLAG_INHERIT, 0)) {
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = write.h;
    startup.hStdError = write.h;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return run;
    }
    CloseHandle(process.hThread);
    CloseHandle(write.h);
    write.h = nullptr;
    HANDLE ends[] = {process.hProcess, cancel};
    DWORD waited;
    do {
        TakeAvailable(read.h, run.output);
        waited = WaitForMultipleObjects(2, ends, FALSE, kPeekIntervalMs);
    } while (waited == WAIT_TIMEOUT && GetTickCount64() < deadline);
    TakeAvailable(read.h, run.output);
    if (waited == WAIT_OBJECT_0) {
        run.finished = true;
        GetExitCodeProcess(process.hProcess, &run.exitCode);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return run;
}

// One run, held by its caller and by the thread that carries it out; the
// last of the two to let go frees it.
struct SharedRun {
    std::wstring command;
    ULONGLONG deadline = 0;
    HMODULE module = nullptr;  // the engine, kept loaded while the thread runs
    HANDLE ended = nullptr;
    HANDLE cancel = nullptr;   // the runner's, duplicated: the thread may outlive the runner
    AdbRun run;
    LONG holders = 2;
};

void LetGo(SharedRun* shared) {
    if (InterlockedDecrement(&shared->holders) != 0) return;
    if (shared->ended) CloseHandle(shared->ended);
    if (shared->cancel) CloseHandle(shared->cancel);
    delete shared;
}

DWORD WINAPI RunThread(void* parameter) {
    SharedRun* shared = static_cast<SharedRun*>(parameter);
    const HMODULE module = shared->module;
    shared->run = CarryOut(shared->command, shared->deadline, shared->cancel);
    SetEvent(shared->ended);
    LetGo(shared);
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

// The run's thread, or null when it cannot start (the run is then let go).
HANDLE StartRunThread(SharedRun* shared) {
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunThread),
                       &shared->module);
    HANDLE thread =
        shared->ended && shared->cancel ? CreateThread(nullptr, 0, RunThread, shared, 0, nullptr) : nullptr;
    if (!thread) {
        if (shared->module) FreeLibrary(shared->module);
        shared->holders = 1;
        LetGo(shared);
    }
    return thread;
}

}  // namespace

AdbRunner::AdbRunner(HANDLE cancel) : cancel_(cancel) {}

AdbRunner::~AdbRunner() {
    if (lastRun_) CloseHandle(lastRun_);
}

bool AdbRunner::Cancelled() const { return WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0; }

bool AdbRunner::WaitUntil(HANDLE handle, ULONGLONG deadline) const {
    const ULONGLONG now = GetTickCount64();
    HANDLE ends[] = {handle, cancel_};
    return WaitForMultipleObjects(2, ends, FALSE, now < deadline ? static_cast<DWORD>(deadline - now) : 0) ==
           WAIT_OBJECT_0;
}

bool AdbRunner::LastRunOver(ULONGLONG deadline) {
    if (!lastRun_) return true;
    if (!WaitUntil(lastRun_, deadline)) return false;
    CloseHandle(lastRun_);
    lastRun_ = nullptr;
    return true;
}

// Under Wine, CreateProcessW returns only once the child has started, and a
// child that never gets that far would hold its caller there for good: the
// run has a thread of its own, and the caller waits for it no longer than
// its time-out. Such a thread is the one run in flight until it ends.
AdbRun AdbRunner::Run(const std::wstring& adbPath, const std::wstring& args, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    if (Cancelled() || !LastRunOver(deadline)) return AdbRun();
    SharedRun* shared = new SharedRun;
    shared->command = L"\"" + adbPath + L"\" " + args;
    shared->deadline = deadline;
    shared->ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), cancel_, GetCurrentProcess(), &shared->cancel, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    HANDLE thread = StartRunThread(shared);
    if (!thread) return AdbRun();
    lastRun_ = thread;
    AdbRun run;
    if (WaitUntil(shared->ended, deadline + kEndingSlackMs)) run = shared->run;
    LetGo(shared);
    return run;
}

}  // namespace usb_engine_impl
