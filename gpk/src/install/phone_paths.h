// Package names and phone paths: the checks that keep manifest texts from
// steering PC paths or phone shell commands, shell quoting, and the data
// folder rules of the uninstall.
#pragma once

#include <string>

namespace qel_gpk {

// Letters, digits, "_" and "." only, and no "..".
bool IsSafePackageName(const std::wstring& name);

// An absolute phone path of such names joined by "/".
bool IsSafePhonePath(const std::wstring& path);

// One argument that the phone's shell takes literally.
std::wstring ShellQuote(const std::wstring& text);

// The package's own folder for a data folder: lower case, with the
// package name (below "obb" for a bare "android" folder) appended when the
// path does not already name it.
std::wstring PackageDataFolder(const std::wstring& packageName, const std::wstring& path);

// True only for <card>/android/data/<package> or <card>/android/obb/<package>
// (or a folder below them), card being /sdcard or /mnt/sdcard; the only
// folders a recursive delete on the phone may reach.
bool IsPackageDataFolder(const std::wstring& folder, const std::wstring& packageName);

// The PC path of a phone path on a storage card mounted as a drive: the
// drive path (mode 1 only) and the part after "sdcard" with "\" separators.
// 0 when the phone path has no "sdcard".
int PhonePathToDrivePath(const std::wstring& drivePath, int mode, const std::wstring& phonePath,
                         std::wstring& pcPath);

using ConfirmProc = int (*)(const wchar_t* question);

// Asks before a storage root itself would be deleted; 1 for other folders.
int ConfirmDataFolderDelete(const std::wstring& folder, ConfirmProc confirm);

}  // namespace qel_gpk
