// The one place where the library starts adb: one hidden child per
// command, its output collected until it ends or stays silent too long.
// Also the module-wide adb state: last error, busy flag and cancel flag.
#pragma once

#include <string>

namespace qel_gpk {

// Number of the last failure; every thread of the host shares it.
int AdbLastError();
void SetAdbLastError(int number);

// Set once by QelCleanup: from then on no adb command starts.
bool AdbCancelled();
void CancelAdb();

// Runs one command line. Nonzero when the child was started; only then is
// the error class written. The output is replaced by what the child printed
// (its standard output, or its standard error when the former is empty),
// except when the call was refused at once (cancelled, empty command line).
// idleMs: time without output after which the command is given up; -1 never.
int ExecuteAdbCommand(const std::wstring& commandLine, int& errorClass, std::string& output, int idleMs);

// Command lines: the adb path in double quotes followed by args (which
// begin with a blank). Empty when no adb executable is found.
// The adb in use (a running library adb the filter accepts, else ours).
std::wstring AdbCommandLine(const std::wstring& args);
// The library's own "drv\qel_adb.exe", made the one in use from then on.
std::wstring OwnAdbCommandLine(const std::wstring& args);
// "drv\qel_adb.exe" beside the host program.
std::wstring HostAdbCommandLine(const std::wstring& args);

// The filter handed to the utility library's adb path look-ups: 1 when the
// program at adbPath answers " version" like adb.
int CheckAdbPathCallBack(const wchar_t* adbPath);

void KillAdbServer();
void KillAdbServerAndProcesses();

}  // namespace qel_gpk
