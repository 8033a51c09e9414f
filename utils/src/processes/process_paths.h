// Process image paths as the system reports them (device form,
// "\Device\HarddiskVolume2\...") turned into the drive form callers open.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qel_internal {

// One logical drive ("C:") and the device name the system gives it.
using DriveDevice = std::pair<std::wstring, std::wstring>;

// The drive form of devicePath through the first drive, in list order, whose
// device name followed by a backslash starts it (letters compared ignoring
// case); empty when none does or devicePath is null.
std::wstring DrivePathFromDevices(const wchar_t* devicePath, const std::vector<DriveDevice>& drives);

// The same over this machine's logical drives.
std::wstring DevicePathToDrivePath(const wchar_t* devicePath);

}  // namespace qel_internal
