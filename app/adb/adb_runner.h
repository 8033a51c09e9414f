// The main program's one way to run adb: a hidden child per command, its
// standard output and error collected until it ends or stays silent for
// the idle time-out, adb's error text turned into an error class. Keeps out
// of the package library's way through that library's adb-busy flag.
#pragma once

#include "adb/adb_texts.h"

#include <atomic>
#include <string>

// The module's last adb error number, -1 until the first failure.
extern std::atomic<int> AdbLastError;

// Runs one command line (the adb path followed by the command words).
// Nonzero when the child was started; 0 for an empty line or when no child
// could be started (output then emptied). errorClass is written only when
// the child printed nothing on its standard output and something on its
// error output, which then becomes the output. idleMs 2500 does not wait
// for the busy flag.
int RunAdbCommand(const wchar_t* commandLine, int* errorClass, std::string* output, int idleMs);

// " kill-server" (without waiting for the busy flag), then every
// "qel_adb.exe" process is ended.
void AdbKillServer();

// The idle time-out that skips the busy wait.
constexpr int kAdbNoWaitIdleMs = 2500;
