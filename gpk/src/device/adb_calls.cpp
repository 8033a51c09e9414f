/*
 * Runs adb as a hidden child process and sorts its output into an error class. A command line
 * comes from one of the three CommandLine builders and goes to ExecuteAdbCommand, which waits on
 * the busy flag, runs the child and stores the last error. Two of the builders hand
 * CheckAdbPathCallBack to the path lookup, and that check runs a command of its own, so building a
 * line may already start adb. The cancel, busy and last-error values are atomics shared by all
 * callers.
 */
#include "device/adb_calls.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "core/library_facts.h"
#include "core/settings.h"
#include "device/adb_outcomes.h"

#include "child_process/child_process.h"

#include <atomic>

namespace qel_gpk {
namespace {

std::atomic<int> g_lastError{-1};
std::atomic<int> g_cancelled{0};
std::atomic<int> g_busy{0};

void WaitWhileBusy(int idleMs) {
    // A kill-server sent from onIdle runs while the stalled command still holds the busy flag, so
    // waiting here would only delay it.
    if (idleMs == kKillServerIdleMs) return;
    for (int round = 0; round < kBusyRounds && g_busy; ++round) Sleep(BusyRoundMs());
}

// Only a definite "not found" counts as missing; an error such as access denied still lets the
// path be tried.
bool FileMayExist(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// A missing path gives an empty line, which ExecuteAdbCommand refuses. The arguments need their
// own leading space.
std::wstring Quoted(const wchar_t* path, const std::wstring& args) {
    if (!path || !*path) return std::wstring();
    return L"\"" + std::wstring(path) + L"\"" + args;
}

}  // namespace

int AdbLastError() { return g_lastError; }
void SetAdbLastError(int number) { g_lastError = number; }
bool AdbCancelled() { return g_cancelled != 0; }
void CancelAdb() { g_cancelled = 1; }

// Returns whether the child started, not whether adb succeeded; errorClass is left alone when it
// did not start, so callers preset it.
int ExecuteAdbCommand(const std::wstring& commandLine, int& errorClass, std::string& output, int idleMs) {
    if (AdbCancelled() || commandLine.empty()) return 0;
    WaitWhileBusy(idleMs);
    g_busy = 1;
    qel_child_process::ChildRun run;
    run.idleMs = idleMs;
    run.onStarted = [&] { WriteDiagnostic(commandLine.c_str()); };
    run.onPiece = [](const char* bytes, size_t size) { WriteDiagnostic(std::string(bytes, size).c_str()); };
    run.stop = AdbCancelled;
    run.onIdle = [](HANDLE process) {
        KillAdbServer();
        // Set after KillAdbServer, whose own run may store a different last error.
        SetAdbLastError(kLastErrorIdleTimeout);
        // kill-server cannot reach a child that never started talking.
        TerminateProcess(process, 1);
    };
    qel_child_process::ChildOutput child = qel_child_process::RunHiddenChild(commandLine, run);
    const int started = child.started != 0;
    if (started) {
        // The error stream is used only when standard output was empty.
        if (child.out.empty()) child.out.swap(child.err);
        int lastError = AdbLastError();
        errorClass = ClassifyAdbOutput(child.out, child.timedOut, lastError);
        SetAdbLastError(lastError);
    }
    output = child.out;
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
    // Keeps the backslash: C:\App\main.exe becomes C:\App\drv\qel_adb.exe.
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

// A plain store, not a count: one 0 ends the busy state however often it was set.
QELGPK_API int __cdecl SetAdbRunning(int busy) {
    qel_gpk::g_busy = busy;
    return 1;
}
