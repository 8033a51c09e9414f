#include "adb_process.h"

namespace usb_engine_impl {

namespace {

const DWORD kPeekIntervalMs = 20;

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

}  // namespace

// The pipe is read by peeking instead of to its end: an adb that starts its
// server hands the pipe on to the server, which never closes it.
AdbRun RunAdb(const std::wstring& adbPath, const std::wstring& args, DWORD timeoutMs) {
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
    std::wstring command = L"\"" + adbPath + L"\" " + args;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return run;
    }
    CloseHandle(process.hThread);
    CloseHandle(write.h);
    write.h = nullptr;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    DWORD waited;
    do {
        TakeAvailable(read.h, run.output);
        waited = WaitForSingleObject(process.hProcess, kPeekIntervalMs);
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

}  // namespace usb_engine_impl
