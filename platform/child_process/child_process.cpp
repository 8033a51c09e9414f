#include "child_process/child_process.h"

#include <cstring>
#include <vector>

namespace qel_child_process {
namespace {

const DWORD kPipeBytes = 1024;
const DWORD kPieceBytes = 1023;
const int kPollMs = 10;

// One anonymous pipe; the caller's end is not inherited, and the child's
// end is closed once the child holds it, so the pipe breaks when it ends.
struct Pipe {
    HANDLE caller = nullptr;
    HANDLE child = nullptr;
    ~Pipe() {
        CloseChild();
        if (caller) CloseHandle(caller);
    }
    void CloseChild() {
        if (child) CloseHandle(child);
        child = nullptr;
    }
    bool Create(bool childReads) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, kPipeBytes)) return false;
        caller = childReads ? write : read;
        child = childReads ? read : write;
        return SetHandleInformation(caller, HANDLE_FLAG_INHERIT, 0) != 0;
    }
};

// Appends what waits in the pipe; false once the pipe is broken and empty.
bool DrainPipe(HANDLE pipe, const ChildRun& run, std::string& text, bool& gotAny) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    while (waiting > 0) {
        char piece[kPieceBytes + 1] = {};
        DWORD read = 0;
        if (!ReadFile(pipe, piece, waiting < kPieceBytes ? waiting : kPieceBytes, &read, nullptr) || read == 0)
            break;
        gotAny = true;
        const std::size_t kept = run.textPieces ? std::strlen(piece) : read;
        text.append(piece, kept);
        if (run.onPiece) run.onPiece(piece, kept);
        waiting -= read;
    }
    return true;
}

bool HasEnded(HANDLE process) {
    DWORD code = 0;
    return !GetExitCodeProcess(process, &code) || code != STILL_ACTIVE;
}

void ReadOutputs(HANDLE process, HANDLE out, HANDLE err, const ChildRun& run, ChildOutput& result) {
    bool outOpen = true, errOpen = err != nullptr;
    // Silence is counted in the reader's own sleeps, not read off a clock: a
    // reader that a busy machine keeps from running has not seen the child
    // stay silent, and a child that starts slowly there is not given up.
    int silentMs = 0;
    while (!(run.stop && run.stop())) {
        // Taken before the drain: what the child printed before it ended is
        // in the pipes by now.
        const bool ended = HasEnded(process);
        bool gotAny = false;
        if (outOpen) outOpen = DrainPipe(out, run, result.out, gotAny);
        if (errOpen) errOpen = DrainPipe(err, run, result.err, gotAny);
        if (gotAny) {
            silentMs = 0;
            continue;
        }
        if (ended || (!outOpen && !errOpen)) return;
        if (run.idleMs >= 0 && silentMs >= run.idleMs) {
            result.timedOut = true;
            if (run.onIdle) run.onIdle(process);
            return;
        }
        Sleep(kPollMs);
        silentMs += kPollMs;
    }
}

}  // namespace

ChildOutput RunHiddenChild(const std::wstring& commandLine, const ChildRun& run) {
    ChildOutput result;
    Pipe out, in, err;
    if (!out.Create(false) || !in.Create(true) || (!run.mergeErrors && !err.Create(false))) return result;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = in.child;
    startup.hStdOutput = out.child;
    startup.hStdError = run.mergeErrors ? out.child : err.child;
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    result.started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (!result.started) return result;
    if (run.onStarted) run.onStarted();
    out.CloseChild();
    in.CloseChild();
    err.CloseChild();
    ReadOutputs(process.hProcess, out.caller, err.caller, run, result);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace qel_child_process
