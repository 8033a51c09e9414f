/*
 * Converts names between UTF-8, the ANSI code page and UTF-16, and prepares the places on disk
 * where unpacked entries go. An entry name is widened by EntryNameToWide, then checked and
 * normalised by ToSafeRelativePath, and the result is what gets appended to a destination folder.
 * The folder functions then create what the target path needs, climbing to the nearest existing
 * parent by recursion. Nothing is kept between calls.
 */
#include "paths.h"

#include <windows.h>

namespace minizip_dll {

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call measures, the second fills. With an explicit length no terminator is counted,
    // so n is exactly the size of the result.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring EntryNameToWide(const std::string& name, bool utf8) {
    if (name.empty()) return std::wstring();
    UINT cp = utf8 ? CP_UTF8 : CP_ACP;
    int n = MultiByteToWideChar(cp, 0, name.data(), (int)name.size(), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(cp, 0, name.data(), (int)name.size(), &out[0], n);
    return out;
}

bool ToSafeRelativePath(const std::wstring& name, std::wstring& relative) {
    relative.clear();
    // A colon is refused anywhere, which also keeps out NTFS stream names such as "a.txt:s".
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    // Empty parts are dropped: "a//b/" becomes "a\b".
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) end = name.size();
        std::wstring part = name.substr(start, end - start);
        if (part == L"." || part == L"..") return false;
        if (!part.empty()) {
            if (!relative.empty()) relative += L'\\';
            relative += part;
        }
        start = end + 1;
    }
    return !relative.empty();
}

std::wstring LastComponent(const std::wstring& path) {
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool CreateFolderTree(const std::wstring& folder) {
    if (folder.empty()) return false;
    DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = folder.find_last_of(L"/\\");
    // Recursion stops below a drive: for "C:\x" the character before the slash is a colon, so "C:"
    // is never passed to CreateDirectoryW.
    if (slash != std::wstring::npos && slash > 0 && folder[slash - 1] != L':')
        if (!CreateFolderTree(folder.substr(0, slash))) return false;
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool CreateParentFolders(const std::wstring& filePath) {
    size_t slash = filePath.find_last_of(L"/\\");
    return slash == std::wstring::npos || CreateFolderTree(filePath.substr(0, slash));
}

}  // namespace minizip_dll
