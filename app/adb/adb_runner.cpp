/*
 * Runs adb as a hidden child and reports its text and error class. RunAdbCommand waits for the
 * shared busy flag, holds it while the child runs and clears it at the end. A silent child
 * triggers AdbKillServer, which itself runs a command through RunAdbCommand.
 */
#include "adb/adb_runner.h"

#include "QelGpk.h"
#include "child_process/child_process.h"
#include "device/phone_services.h"
#include "device/phone_settings.h"

#include <windows.h>

std::atomic<int> AdbLastError{-1};

namespace {

void WaitWhileBusy(int idleMs) {
    // AdbKillServer can be called from inside a running command, whose own flag it would otherwise
    // wait for.
    if (idleMs == kAdbNoWaitIdleMs) return;
    // The wait is bounded: after the last round the command runs even if the flag is still set.
    for (int round = 0; round < qel_phone_link::kAdbBusyRounds && GetAdbRunning(); ++round) {
        Sleep(qel_phone_link::AdbBusyRoundMs());
    }
}

}  // namespace

int RunAdbCommand(const wchar_t* commandLine, int* errorClass, std::string* output, int idleMs) {
    if (!commandLine || !*commandLine) return 0;
    WaitWhileBusy(idleMs);
    SetAdbRunning(1);
    qel_child_process::ChildRun run;
    run.idleMs = idleMs;
    run.textPieces = true;
    run.onIdle = [](HANDLE) {
        AdbKillServer();
        AdbLastError = kAdbLastErrorIdleTimeout;
    };
    qel_child_process::ChildOutput child =
        qel_child_process::RunHiddenChild(qel_phone_link::QuoteProgramPath(commandLine), run);
    const int started = child.started;
    std::string& outText = child.out;
    std::string& errText = child.err;
    // Error text counts only when standard output is empty; otherwise errorClass keeps the
    // caller's value.
    if (started && outText.empty() && !errText.empty()) {
        outText.swap(errText);
        int lastError = AdbLastError;
        const int errorClassFound = qel_phone_link::ClassifyAdbStderr(outText, lastError);
        AdbLastError = lastError;
        if (errorClass) *errorClass = errorClassFound;
    }
    if (output) *output = outText;
    SetAdbRunning(0);
    return started;
}

void AdbKillServer() {
    const std::wstring adb = qel_phone_link::AdbPath();
    if (!adb.empty()) {
        int errorClass = 0;
        std::string output;
        RunAdbCommand((adb + L" kill-server").c_str(), &errorClass, &output, kAdbNoWaitIdleMs);
    }
    qel_phone_link::KillProcessesNamed(L"qel_adb.exe");
}
