// What adb's printed output means: the error class of a command, the texts
// for failed commands and the results of install and uninstall. Pure
// functions over recorded outputs.
#pragma once

#include <string>

namespace qel_gpk {

enum AdbErrorClass {
    kAdbOk = 0,
    kAdbProtocolFailure = 1,
    kAdbDeviceNotFound = 2,
    kAdbCopyFailed = 3,
    kAdbTimedOut = 4,
    kAdbSeveralDevices = 5,
    kAdbNoSpace = 6,
};

constexpr int kLastErrorIdleTimeout = 2005;

// The class of one command's output. timedOut is this call's own reader
// verdict, so an earlier time-out never colours a later command. The first
// recognised failure text also sets lastError; otherwise it is left alone.
int ClassifyAdbOutput(const std::string& text, bool timedOut, int& lastError);

// Message for a failed command; started is 0 when no process ran. Class 5
// and unknown classes leave the text as it was.
void AdbErrorText(int errorClass, std::wstring& text, int started);

// Message for an install output; success receives 1 or 0. Unrecognised
// failures set lastError to 3, an unreadable certificate to 33.
std::wstring InstallOutputText(const std::string& output, int& success, int& lastError);

std::wstring UninstallOutputText(const std::string& output);

}  // namespace qel_gpk
