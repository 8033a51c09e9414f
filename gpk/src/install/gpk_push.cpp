// Pushing data files to the phone, each with progress texts read from
// adb's own push output.
#include "install/gpk_push.h"

#include "QelUtils.h"
#include "core/library_facts.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "install/progress_messages.h"

#include <vector>

namespace qel_gpk {
namespace {

const int kPlainPushAttempts = 3;

// A child with standard output and error on one pipe that only it holds.
class PushChild {
public:
    // Closing these handles does not end the child; only the idle limit in Read does that.
    ~PushChild() {
        if (pipe_) CloseHandle(pipe_);
        if (process_) CloseHandle(process_);
    }

    bool Start(const std::wstring& commandLine) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&pipe_, &write, &inherit, 0)) return false;
        // The security attributes make both pipe ends inheritable. This takes the read end back,
        // so the child inherits just the write end.
        SetHandleInformation(pipe_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup = {};
        GetStartupInfoW(&startup);
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdOutput = write;
        startup.hStdError = write;
        PROCESS_INFORMATION info = {};
        // CreateProcessW may write into the command line it is given, so it gets a writable copy
        // with its own closing null.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        const bool started =
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info) != 0;
        // While this side kept its write end, the pipe would stay unbroken after the child's end,
        // and PeekNamedPipe in Read could not report the end by failing.
        CloseHandle(write);
        if (!started) return false;
        WriteDiagnostic(commandLine.c_str());
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        return true;
    }

    // The next piece of output, at most 1024 bytes. False once the child has
    // ended with nothing left, was cancelled, or stayed silent for idleMs
    // (then timedOut is set and the child is ended).
    bool Read(std::string& chunk, int idleMs, bool& timedOut) {
        // Silence is timed per call, so each piece of output gives the child a fresh idleMs for
        // the next one.
        const ULONGLONG silentSince = GetTickCount64();
        while (!AdbCancelled()) {
            DWORD code = 0;
            // The exit is looked up before the pipe, so output written just before the end is
            // still found by the peek. In the reverse order a last piece could arrive between the
            // two looks and be lost.
            const bool exited = !GetExitCodeProcess(process_, &code) || code != STILL_ACTIVE;
            DWORD waiting = 0;
            // Peeking first avoids a ReadFile on an empty pipe, which would block and leave both a
            // cancel and the idle limit unnoticed.
            if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &waiting, nullptr)) return false;
            if (waiting > 0) {
                char buffer[1024];
                DWORD read = 0;
                // A larger backlog is handed out in pieces: 3000 waiting bytes come back as 1024,
                // 1024 and 952 over three calls.
                if (!ReadFile(pipe_, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &read, nullptr) ||
                    read == 0) {
                    return false;
                }
                chunk.assign(buffer, read);
                WriteDiagnostic(chunk.c_str());
                return true;
            }
            if (exited) return false;
            if (GetTickCount64() - silentSince >= static_cast<ULONGLONG>(idleMs)) {
                timedOut = true;
                TerminateProcess(process_, 1);
                return false;
            }
            Sleep(10);
        }
        return false;
    }

private:
    HANDLE pipe_ = nullptr;
    HANDLE process_ = nullptr;
};

unsigned long long FileBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half counts units of 4 GB: high 1 and low 5 give 4294967301 bytes.
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Runs one push, posting its progress. 1 when adb's output shows the file
// through; 0 when it could not start, stalled or ended without that.
int RunPushWithProgress(const std::wstring& commandLine, const std::wstring& localPath) {
    PushState& state = GpkPushState();
    PushChild child;
    if (!child.Start(commandLine)) return 0;
    const HWND window = FindMainWindow();
    const unsigned long long fileSize = FileBytes(localPath);
    PushTracker tracker(state.counters, fileSize, PushTaskId());
    if (fileSize == 0) {
        PostCopyProgress(window, tracker.EmptyFileText());
        return 1;
    }
    std::string chunk, everything;
    bool timedOut = false;
    while (child.Read(chunk, LongIdleMs(), timedOut)) {
        // A message from adb may be split between two pieces, so the whole output is kept for
        // ClassifyAdbOutput.
        everything += chunk;
        bool finished = false;
        const std::string text = tracker.OnChunk(chunk, finished);
        if (!text.empty()) PostCopyProgress(window, text);
        if (finished) return 1;
        // Waits only after a posted text, which limits the window to about ten texts a second,
        // while pieces without one are read on at once.
        if (!text.empty()) Sleep(100);
    }
    if (tracker.Completed()) return 1;
    // The failure's number, for the install's result.
    int lastError = AdbLastError();
    ClassifyAdbOutput(everything, timedOut, lastError);
    // A stall is recorded as kLastErrorIdleTimeout, whatever number the classification arrived at.
    SetAdbLastError(timedOut ? kLastErrorIdleTimeout : lastError);
    return 0;
}

}  // namespace

// One instance, created on the first call and kept until the program ends. Values from an earlier
// install remain in it, so a new flow has to reset what it uses.
PushState& GpkPushState() {
    static PushState state;
    return state;
}

// The file count serves only as a guard here: 0 refuses the push. Such an early return leaves the
// result untouched, whereas a push that was tried and failed sets it.
int PushDataFileWithProgress(const std::wstring& phonePath, const std::wstring& localPath, int fileCount,
                             std::wstring& result) {
    if (AdbCancelled() || phonePath.empty() || localPath.empty() || fileCount == 0) return 0;
    const std::wstring command = OwnAdbCommandLine(L" push \"" + localPath + L"\" \"" + phonePath + L"\"");
    const int pushed = !command.empty() && RunPushWithProgress(command, localPath);
    if (!pushed) result = Message(kMsgAdbNotRun);
    return pushed;
}

int PushDataPlain(QelMessageCallBack messageProc, const std::wstring& source, const std::wstring& phonePath,
                  std::wstring& result) {
    if (AdbCancelled() || source.empty() || phonePath.empty()) return 0;
    const std::wstring command = AdbCommandLine(L" push \"" + source + L"\" \"" + phonePath + L"\"");
    if (messageProc) messageProc(Message(kMsgCopyingOneFile), 1);
    int errorClass = kAdbProtocolFailure;
    int started = 0;
    // The starting value of errorClass only lets the first round begin. Each round resets it, so
    // two protocol failures followed by a clean run succeed on the third attempt, while another
    // error class or a failed start ends the loop at once.
    for (int attempt = 0; attempt < kPlainPushAttempts && errorClass == kAdbProtocolFailure; ++attempt) {
        errorClass = kAdbOk;
        std::string output;
        started = ExecuteAdbCommand(command, errorClass, output, LongIdleMs());
        if (!started) break;
    }
    if (started && errorClass == kAdbOk) return started;
    AdbErrorText(errorClass, result, started);
    return 0;
}

}  // namespace qel_gpk
