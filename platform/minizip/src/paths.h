// Names and paths shared by the zip, unzip and tar readers of Minizip.dll.
#pragma once

#include <string>

namespace minizip_dll {

std::string WideToUtf8(const std::wstring& text);
// Entry names are UTF-8 when the archive says so, else in the ANSI code page.
std::wstring EntryNameToWide(const std::string& name, bool utf8);

// Turns an entry name into a relative path with backslashes. Fails for names
// that would leave the destination folder: absolute paths, drive letters,
// "." or ".." components, empty names.
bool ToSafeRelativePath(const std::wstring& name, std::wstring& relative);

// The last component of a path with "/" or "\" separators.
std::wstring LastComponent(const std::wstring& path);

// Creates the folder and every missing folder above it.
bool CreateFolderTree(const std::wstring& folder);
// Creates the folders above a file path.
bool CreateParentFolders(const std::wstring& filePath);

}  // namespace minizip_dll
