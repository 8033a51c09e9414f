// Runs the adb executable as a hidden child and collects what it prints.
#pragma once

#include <windows.h>

#include <string>

namespace usb_engine_impl {

struct AdbRun {
    bool finished = false;  // started and ended within the time-out
    DWORD exitCode = 1;
    std::string output;     // stdout and stderr as they came, together
};

// args follow the quoted executable path on the command line. A child still
// running at the time-out is ended; the caller never waits much longer,
// even for a start that does not return.
AdbRun RunAdb(const std::wstring& adbPath, const std::wstring& args, DWORD timeoutMs);

}  // namespace usb_engine_impl
