// A hidden child process whose standard output and error the caller
// collects: both pipes are read side by side, so the child never stalls on
// a full pipe, until it has ended and both are drained, until it stays
// silent for the idle time-out while running, or until the caller stops it.
// Its standard input is a pipe nobody writes to.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace qel_child_process {

struct ChildRun {
    int idleMs = -1;           // silence after which the reading ends; -1 never
    bool mergeErrors = false;  // standard error goes to out as well
    bool textPieces = false;   // each piece read counts up to its first zero byte
    std::function<void()> onStarted;                          // the child runs; nothing read yet
    std::function<void(const char*, std::size_t)> onPiece;   // each piece as it is kept
    std::function<bool()> stop;                               // asked each round; true ends the reading
    std::function<void(HANDLE process)> onIdle;               // once at the idle time-out, child still running
};

struct ChildOutput {
    int started = 0;  // the process creation's result
    bool timedOut = false;
    std::string out;
    std::string err;  // empty when mergeErrors sent both streams to out
};

ChildOutput RunHiddenChild(const std::wstring& commandLine, const ChildRun& run);

}  // namespace qel_child_process
