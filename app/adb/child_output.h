// A hidden child process whose standard output and error the program
// collects: both pipes are read side by side, so the child never stalls on
// a full pipe, until it has ended and both are drained, or until it stays
// silent for the idle time-out while running.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qel_phone_link {

struct ChildOutput {
    int started = 0;  // the process creation's result
    bool timedOut = false;
    std::string out;
    std::string err;  // empty when mergeErrors sent both streams to out
};

// onIdle runs once when the child stayed silent for idleMs (the child is
// still running then); the reading ends after it.
ChildOutput RunHiddenChild(const std::wstring& commandLine, int idleMs, bool mergeErrors,
                           const std::function<void(HANDLE process)>& onIdle);

}  // namespace qel_phone_link
