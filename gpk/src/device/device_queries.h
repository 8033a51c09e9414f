// Questions to the connected phone, for this library's install, uninstall
// and connection code.
#pragma once

#include <string>

namespace qel_gpk {

// " shell " + command with the query time-out; 1 when it ran without a
// recognised failure. Unless keepWhole, the answer is cut to its first line
// after adb's daemon start-up lines.
int RunAdbShell(const std::wstring& command, std::string& output, bool keepWhole);

// Device state (DeviceState); one kill-and-retry when adb's server would
// not start and retried is false.
int QueryAdbDevices(bool retried);

// Whether the phone's storage card can be used (SdcardState).
int GetSdcardState();

}  // namespace qel_gpk
