// Readers of what the phone prints for the device queries: the device
// list, shell answers, "df" in its three layouts and the SDK level. Pure
// functions over recorded outputs.
#pragma once

#include <string>

namespace qel_gpk {

enum DeviceState {
    kDeviceNone = 5,
    kDeviceOffline = 6,
    kDeviceTimedOut = 7,
    kDeviceOtherFailure = 8,
    kDeviceOne = 9,
    kDeviceSeveral = 10,
    kDeviceProtocolFault = 11,
};

enum SdcardState {
    kSdcardUsable = 0,
    kSdcardMissing = 1,
    kSdcardUnlisted = 2,
    kSdcardCommandFailed = 3,
    kSdcardEmulated = 4,
};

// State of a " devices" output. Sets lastError for the failure states.
// daemonFailed becomes true when adb could not start its server, which is
// worth one retry after the adb processes have been ended.
int DevicesState(const std::string& output, int& lastError, bool& daemonFailed);

// Text shown for a device state.
const wchar_t* DeviceStateText(int state);

// A shell answer without adb's daemon start-up lines, cut to its first line.
std::string CleanShellOutput(const std::string& text);

// The decimal value of an answer that begins with a digit, else 0.
unsigned SdkLevelFromText(const std::string& text);

const wchar_t* SdkLevelToSystemName(unsigned level);

// Free bytes of one mount point in the output of "df"; 0 when not found.
unsigned long long ParseDfFree(const std::wstring& mountPath, const std::string& text);

}  // namespace qel_gpk
