/*
 * Turns counted narrow texts into strings and joins a folder with a checked name into a target
 * path. Refusals travel as empty strings: an unusable name or folder gives an empty path, so the
 * caller needs just one test at the end.
 */
#include "engine_target.h"

#include <windows.h>

#include <cstring>

namespace download_engine {

std::string Argument(const char* text, int length) {
    if (!text) return std::string();
    if (length < 0) return std::string(text);
    // Stops at a terminator inside the given length: the bytes "ab", 0, "c" with length 4 give
    // "ab".
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

std::wstring FromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string FileNameFromUrl(const std::string& url) {
    // The query goes first, so a slash inside it, as in "?p=/x", is not taken for part of the
    // path.
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t scheme = path.find("://");
    size_t start = scheme == std::string::npos ? 0 : path.find('/', scheme + 3);
    if (start == std::string::npos) return std::string();
    return path.substr(path.rfind('/') + 1);
}

bool IsPlainFileName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) return false;
    // Windows drops trailing dots and spaces, so "a.txt." would open "a.txt", a different name
    // from the one checked.
    return name.back() != L'.' && name.back() != L' ';
}

std::wstring TargetPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || !IsPlainFileName(name)) return std::wstring();
    // "C:\" and "C:" both become "C:\name" once the separators are cut and one is added.
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path + L"\\" + name;
}

}  // namespace download_engine
