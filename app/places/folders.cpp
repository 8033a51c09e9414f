/*
 * Tests for folders and makes a missing one, a single level at a time.
 */
#include "places/folders.h"

#include <windows.h>

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EnsureFolder(const std::wstring& path) {
    if (IsFolder(path)) return true;
    CreateDirectoryW(path.c_str(), nullptr);
    // The disk is asked again, so a folder made meanwhile by another process counts as success,
    // while a file of that name does not.
    return IsFolder(path);
}
