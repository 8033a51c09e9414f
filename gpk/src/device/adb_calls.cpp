#include "device/adb_calls.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "core/library_facts.h"
#include "core/settings.h"
#include "device/adb_outcomes.h"

#include <atomic>
#include <vector>

namespace qel_gpk {
namespace {

std::atomic<int> g_lastError{-1};
std::atomic<int> g_cancelled{0};
std::atomic<int> g_busy{0};

const DWORD kPipeSize = 1024;

// Both ends of one anonymous pipe; the parent's end is not inherited.
struct Pipe {
    HANDLE parent = nullptr;
    HANDLE child = nullptr;
    ~Pipe() {
        CloseChild();
        if (parent) CloseHandle(parent);
    }
    void CloseChild() {
        if (child) CloseHandle(child);
        child = nullptr;
    }
    bool Create(bool childReads) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, kPipeSize)) return false;
        parent = childReads ? write : read;
        child = childReads ? read : write;
        return SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0) != 0;
    }
};

// Appends what waits in the pipe; false once the pipe is broken or gone.
bool DrainPipe(HANDLE pipe, std::string& text) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    while (waiting > 0) {
        char chunk[1024] = {};
        DWORD read = 0;
        if (!ReadFile(pipe, chunk, waiting < 1023 ? waiting : 1023, &read, nullptr) || read == 0) break;
        text.append(chunk, read);
        WriteDiagnostic(std::string(chunk, read).c_str());
        waiting -= read;
    }
    return true;
}

bool HasExited(HANDLE process) {
    DWORD code = 0;
    return !GetExitCodeProcess(process, &code) || code != STILL_ACTIVE;
}

// Reads standard output and standard error side by side, so the child never
// stalls on a full pipe, until the child has ended and both are drained.
// Returns true when the idle time-out ended the reading.
bool ReadChildOutput(HANDLE process, HANDLE out, HANDLE err, int idleMs, std::string& outText,
                     std::string& errText) {
    bool outOpen = true, errOpen = true;
    ULONGLONG lastOutput = GetTickCount64();
    while (!AdbCancelled()) {
        // Taken before the drain: whatever the child printed before it ended
        // is in the pipes by now.
        const bool exited = HasExited(process);
        const size_t before = outText.size() + errText.size();
        if (outOpen) outOpen = DrainPipe(out, outText);
        if (errOpen) errOpen = DrainPipe(err, errText);
        if (outText.size() + errText.size() != before) {
            lastOutput = GetTickCount64();
            continue;
        }
        if (exited || (!outOpen && !errOpen)) return false;
        if (idleMs >= 0 && GetTickCount64() - lastOutput >= static_cast<ULONGLONG>(idleMs)) {
            KillAdbServer();
            SetAdbLastError(kLastErrorIdleTimeout);
            return true;
        }
        Sleep(10);
    }
    return false;
}

void WaitWhileBusy(int idleMs) {
    if (idleMs == kKillServerIdleMs) return;
    for (int round = 0; round < kBusyRounds && g_busy; ++round) Sleep(BusyRoundMs());
}

bool FileMayExist(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::wstring Quoted(const wchar_t* path, const std::wstring& args) {
    if (!path || !*path) return std::wstring();
    return L"\"" + std::wstring(path) + L"\"" + args;
}

}  // namespace

int AdbLastError() { return g_lastError; }
void SetAdbLastError(int number) { g_lastError = number; }
bool AdbCancelled() { return g_cancelled != 0; }
void CancelAdb() { g_cancelled = 1; }

int ExecuteAdbCommand(const std::wstring& commandLine, int& errorClass, std::string& output, int idleMs) {
    if (AdbCancelled() || commandLine.empty()) return 0;
    WaitWhileBusy(idleMs);
    g_busy = 1;
    std::string outText, errText;
    Pipe out, in, err;
    int started = 0;
    if (out.Create(false) && in.Create(true) && err.Create(false)) {
        STARTUPINFOW startup = {};
        GetStartupInfoW(&startup);
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = in.child;
        startup.hStdOutput = out.child;
        startup.hStdError = err.child;
        PROCESS_INFORMATION process = {};
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
        if (started) {
            WriteDiagnostic(commandLine.c_str());
            // Only the child holds its ends now, so they break when it ends.
            out.CloseChild();
            in.CloseChild();
            err.CloseChild();
            const bool timedOut = ReadChildOutput(process.hProcess, out.parent, err.parent, idleMs, outText, errText);
            // kill-server cannot reach a child that never started talking.
            if (timedOut) TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            if (outText.empty()) outText.swap(errText);
            int lastError = AdbLastError();
            errorClass = ClassifyAdbOutput(outText, timedOut, lastError);
            SetAdbLastError(lastError);
        }
    }
    output = outText;
    g_busy = 0;
    return started;
}

std::wstring AdbCommandLine(const std::wstring& args) {
    return Quoted(QelUtilsBase::GetCurrentAdbProcessPath(CheckAdbPathCallBack), args);
}

std::wstring OwnAdbCommandLine(const std::wstring& args) {
    return Quoted(QelUtilsBase::GetCurrentQelAdbProcessPath(CheckAdbPathCallBack), args);
}

std::wstring HostAdbCommandLine(const std::wstring& args) {
    wchar_t program[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring path(program);
    path = path.substr(0, path.rfind(L'\\') + 1) + L"drv\\qel_adb.exe";
    return FileMayExist(path) ? Quoted(path.c_str(), args) : std::wstring();
}

int CheckAdbPathCallBack(const wchar_t* adbPath) {
    if (!adbPath) return 0;
    int errorClass = kAdbOk;
    std::string output;
    const int started = ExecuteAdbCommand(Quoted(adbPath, L" version"), errorClass, output, QueryIdleMs());
    return started && errorClass == kAdbOk && output.find("Android Debug Bridge version") != std::string::npos;
}

void KillAdbServer() {
    if (!HasModuleFolder()) return;
    int errorClass = kAdbOk;
    std::string output;
    ExecuteAdbCommand(AdbCommandLine(L" kill-server"), errorClass, output, kKillServerIdleMs);
}

void KillAdbServerAndProcesses() {
    KillAdbServer();
    QelUtilsBase::KillProcess(L"qel_adb.exe", 0);
}

}  // namespace qel_gpk

QELGPK_API int __cdecl GetAdbRunning() { return qel_gpk::g_busy; }

QELGPK_API int __cdecl SetAdbRunning(int busy) {
    qel_gpk::g_busy = busy;
    return 1;
}
