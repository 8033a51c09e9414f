// Pure parts of the package import: which files it takes, what a
// WM_COPYDATA text asks for, and where an imported package's icon goes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The kinds of package the import reads.
enum class ImportKind { None, Apk, Gpk, Gsv };

// By the text after the path's last ".", without regard to case.
ImportKind ImportKindOf(const std::wstring& path);

// What one WM_COPYDATA text asks for; both may hold.
struct CopyDataRequest {
    std::wstring text;         // the text taken: at most half the byte count, at most 1023 characters
    bool download = false;     // the text holds a download command
    std::wstring installPath;  // the package path after "qel:installpath|", or empty
};
CopyDataRequest ReadCopyDataRequest(const void* data, DWORD byteCount);

// "<icon folder>\<package><version>.png"; the folder ends with a backslash
// and one more is put in, as the icon files have always been named.
std::wstring ImportIconPath(const std::wstring& iconFolder, const std::wstring& packageName,
                            const std::wstring& versionName);

// What the user is told of packages that could not be read: each named by
// its file name.
std::wstring UnreadablePackagesText(const std::vector<std::wstring>& paths);
