// A second process for tests: started with its standard input and output on
// pipes, so a test can talk to it a line at a time.
#pragma once

#include <windows.h>

#include <string>

namespace qel_test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // commandLine is passed to CreateProcessW as it stands.
    bool Start(const std::wstring& commandLine);
    bool WriteLine(const std::string& line);
    // One line without its line end; false at end of output or after
    // timeoutMs without a complete line.
    bool ReadLine(std::string& line, DWORD timeoutMs = 10000);
    // Closes the child's input and waits for it; -1 on time-out.
    int Wait(DWORD timeoutMs = 10000);
    DWORD Pid() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;
    std::string pending_;
};

// Sends one command line and returns the line that answers it; a missing
// answer fails the test and gives an empty text.
std::string Ask(ChildProcess& probe, const std::string& command);

// Waits up to timeoutMs for every process named exeName that this process
// started to end; false when one still runs then (a child left behind).
bool ChildrenEnd(const wchar_t* exeName, DWORD timeoutMs);

// Full path of a program or library beside the running test executable.
std::wstring BesideTest(const std::wstring& name);

}  // namespace qel_test
