// What the main program reads out of adb's printed texts: the error class
// of a failed command, the device list, properties, the IMEI, the Wi-Fi
// address, "df" in its three layouts, size texts and the agent app's
// version. Pure functions over recorded outputs.
#pragma once

#include <cstdint>
#include <string>

enum AdbErrorClassValue {
    kAdbNoError = 0,
    kAdbProtocolFailure = 1,
    kAdbDeviceNotFound = 2,
    kAdbFailedToCopy = 3,
    kAdbTimedOut = 4,
    kAdbMoreThanOne = 5,
    kAdbNoSpace = 6,
};

// AdbDeviceState values.
enum AdbDeviceStateValue {
    kDeviceNone = 5,
    kDeviceOffline = 6,
    kDeviceAdbTimedOut = 7,
    kDeviceAdbFailed = 8,
    kDeviceOne = 9,
    kDeviceSeveral = 10,
    kDeviceProtocolFault = 11,
};

constexpr int kAdbLastErrorIdleTimeout = 2005;

namespace qel_phone_link {

// The class of an error text. lastError is the module's last-error number:
// after a time-out (2005) every text is class 4; a recognised text sets it.
int ClassifyAdbStderr(const std::string& text, int& lastError);

// The command line with its leading program path quoted, so that a folder
// with blanks names the program and nothing else. A line that already
// begins with a quote is left as it is.
std::wstring QuoteProgramPath(const std::wstring& commandLine);

// The shell output as the queries read it: the adb daemon's start banner
// dropped, then cut before its first CR (or, without one, its first LF).
std::string ShellFirstLine(const std::string& output);

// The text up to its first LF, cut again at a CR.
std::string AdbFirstLine(const std::string& output);

// The " devices" output read into a state; serial receives the one
// device's serial, trimmed. Sets lastError as the state query does.
// Outputs without the list header give kDeviceAdbFailed; daemonFailed
// then tells whether adb could not start its daemon.
int ParseDevicesOutput(const std::string& output, std::string& serial, int& lastError, bool& daemonFailed);

// Manufacturer and model as one phone name.
std::string DeviceNameFrom(const std::string& manufacturer, const std::string& model);

// The number of "getprop ro.build.version.sdk", 0 when the line does not
// start with a digit.
int SdkLevelFrom(const std::string& line);

// The IMEI of "dumpsys iphonesubinfo" and the address of the Wi-Fi
// interface, each on its own without line ends; "-1" when not found.
std::wstring ImeiFrom(const std::wstring& output);
std::wstring WlanMacFrom(const std::wstring& output);

// "df" of one mount path: total and free bytes, 0 when not found.
uint64_t ParseDfTotal(const std::string& df, const std::string& mountPath);
uint64_t ParseDfFree(const std::string& df, const std::string& mountPath);
// "1.5G", "512K", "900M": the number times its unit letter; 0 without one.
uint64_t ParseSizeText(const std::string& text);

// The versionCode of "dumpsys package"; false when none is readable.
bool AgentVersionCodeFrom(const std::string& output, int& versionCode);

// Android package names: letters, digits, '.' and '_' only, not empty.
bool IsPackageName(const std::string& name);
bool IsPackageName(const std::wstring& name);
// A phone path that may go inside double quotes of a shell command.
bool IsQuotablePhonePath(const std::string& path);

}  // namespace qel_phone_link
