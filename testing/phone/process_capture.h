// Runs a program hidden and collects its standard output and standard error
// apart, for the USB engine's adb queries and for tests of the doubles.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qel_phone {

struct Captured {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// commandLine goes to CreateProcessW as it stands; extraEnvironment holds
// "NAME=value" entries added to the caller's environment.
Captured RunCaptured(const std::wstring& commandLine, DWORD timeoutMs,
                     const std::vector<std::wstring>& extraEnvironment = {});

}  // namespace qel_phone
