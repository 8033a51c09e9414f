// Device-form paths ("\Device\HarddiskVolume2\dir\file") to drive form.
#include "processes/process_paths.h"

#include <windows.h>

namespace qel_internal {
namespace {

wchar_t FoldAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - L'a' + L'A' : c; }

// Whether path starts with name followed by a backslash.
bool StartsWithDevice(const wchar_t* path, const std::wstring& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if (!path[i] || FoldAsciiLetter(path[i]) != FoldAsciiLetter(name[i])) return false;
    }
    return path[name.size()] == L'\\';
}

}  // namespace

std::wstring DrivePathFromDevices(const wchar_t* devicePath, const std::vector<DriveDevice>& drives) {
    if (!devicePath) return {};
    for (const DriveDevice& drive : drives) {
        // The backslash after the name keeps "\Device\HarddiskVolume1" off
        // paths of "\Device\HarddiskVolume10".
        if (!drive.second.empty() && StartsWithDevice(devicePath, drive.second))
            return drive.first + (devicePath + drive.second.size());
    }
    return {};
}

std::wstring DevicePathToDrivePath(const wchar_t* devicePath) {
    if (!devicePath) return {};
    wchar_t strings[260] = {};
    DWORD length = GetLogicalDriveStringsW(259, strings);
    if (length == 0 || length > 259) return {};
    std::vector<DriveDevice> drives;
    for (const wchar_t* root = strings; *root; root += wcslen(root) + 1) {
        const wchar_t drive[3] = {root[0], L':', L'\0'};
        wchar_t device[260] = {};
        // A name that does not fit is not returned at all.
        if (QueryDosDeviceW(drive, device, 260) == 0) continue;
        device[259] = L'\0';
        drives.emplace_back(drive, device);
    }
    return DrivePathFromDevices(devicePath, drives);
}

}  // namespace qel_internal
