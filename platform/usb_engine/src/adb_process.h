// Runs the adb executable as a hidden child and collects what it prints,
// one run at a time.
#pragma once

#include <windows.h>

#include <string>

namespace usb_engine_impl {

struct AdbRun {
    bool finished = false;  // started and ended within the time-out
    DWORD exitCode = 1;
    std::string output;     // stdout and stderr as they came, together
};

class AdbRunner {
public:
    // cancel: a manual-reset event; while it is set no run starts, and a
    // running child is ended at once.
    explicit AdbRunner(HANDLE cancel);
    ~AdbRunner();
    AdbRunner(const AdbRunner&) = delete;
    AdbRunner& operator=(const AdbRunner&) = delete;

    // args follow the quoted executable path on the command line. A child
    // still running at the time-out is ended; the caller never waits much
    // longer, even for a start that does not return. A run still going from
    // an earlier call is waited for within this call's time-out instead of
    // starting beside it: this call then gives no answer.
    AdbRun Run(const std::wstring& adbPath, const std::wstring& args, DWORD timeoutMs);

private:
    bool Cancelled() const;
    // False when the deadline or the cancel came first.
    bool WaitUntil(HANDLE handle, ULONGLONG deadline) const;
    bool LastRunOver(ULONGLONG deadline);

    HANDLE cancel_;
    HANDLE lastRun_ = nullptr;  // the thread of the latest run, until it is seen to end
};

}  // namespace usb_engine_impl
