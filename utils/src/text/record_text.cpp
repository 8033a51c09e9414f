/*
 * Moves text between strings and fixed-width character arrays, and between wide and narrow strings
 * through a code page. Reading an array stops at its first terminator or at its width, so a
 * completely filled one is still read within bounds, while writing cuts the text to leave room for
 * a terminator. The code-page conversions call the Windows API twice, once for the length and once
 * to fill a string of that length, and a failed first call gives an empty string.
 */
#include "text/record_text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace qel_internal {

namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
    // The API rejects a length of 0, so empty text is answered before it.
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string ToNarrow(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string narrow(n, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr,
                        nullptr);
    return narrow;
}

}  // namespace

std::wstring FieldText(const wchar_t* field, size_t width) {
    return field ? std::wstring(field, wcsnlen(field, width)) : std::wstring();
}

std::string FieldText(const char* field, size_t width) {
    return field ? std::string(field, strnlen(field, width)) : std::string();
}

void CopyToField(wchar_t* field, size_t width, const std::wstring& text) {
    // With a width of 0, width - 1 below would wrap to the largest size_t.
    if (!field || width == 0) return;
    // The text also ends at an embedded null: "abcdef" into a width of 4 stores "abc" and the
    // terminator.
    const size_t n = std::min(width - 1, wcsnlen(text.c_str(), text.size()));
    wmemcpy(field, text.c_str(), n);
    field[n] = L'\0';
}

void CopyToField(char* field, size_t width, const std::string& text) {
    if (!field || width == 0) return;
    const size_t n = std::min(width - 1, strnlen(text.c_str(), text.size()));
    memcpy(field, text.c_str(), n);
    field[n] = '\0';
}

std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_THREAD_ACP, text); }

std::string WideToAnsi(const std::wstring& text) { return ToNarrow(CP_THREAD_ACP, text); }

}  // namespace qel_internal
