// Version texts of component files: a.b.c.d packed as the platform's fixed
// file version (major in the top 16 bits, revision in the lowest).
#include "coding/text_convert.h"

#include <shlwapi.h>

#include <cwchar>
#include <vector>

namespace qel_internal {

namespace {

unsigned long long PackVersion(unsigned major, unsigned minor, unsigned build, unsigned revision) {
    unsigned long long high = (major << 16) | (minor & 0xFFFF);
    unsigned long long low = (build << 16) | (revision & 0xFFFF);
    return (high << 32) | low;
}

// Just after the first "." at or after from; 0 when there is none.
size_t AfterNextDot(const wchar_t* text, size_t from) {
    const wchar_t* dot = wcschr(text + from, L'.');
    return dot ? static_cast<size_t>(dot - text) + 1 : 0;
}

}  // namespace

unsigned long long GetFileVersionValue(const wchar_t* path) {
    if (!path || !*path) return 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return 0;
    // fixed will point into this block, so the block has to live until the version has been read
    // out.
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return 0;
    return (static_cast<unsigned long long>(fixed->dwFileVersionMS) << 32) |
           fixed->dwFileVersionLS;
}

std::wstring GetFileVersionText(const wchar_t* path) {
    unsigned long long v = GetFileVersionValue(path);
    wchar_t text[64];
    _snwprintf(text, 64, L"%d.%d.%d.%d", static_cast<int>((v >> 48) & 0xFFFF),
               static_cast<int>((v >> 32) & 0xFFFF), static_cast<int>((v >> 16) & 0xFFFF),
               static_cast<int>(v & 0xFFFF));
    // _snwprintf leaves out the terminator when the buffer is full; the longest text here, four
    // times 65535 with dots, needs only 23 characters.
    text[63] = L'\0';
    return text;
}

unsigned long long ParseVersionText(const wchar_t* text) {
    if (!text) return 0;
    size_t position[4] = {0, 0, 0, 0};
    for (int k = 1; k < 4; ++k) position[k] = AfterNextDot(text, position[k - 1]);
    int part[4];
    for (int k = 0; k < 4; ++k) part[k] = StrToIntW(text + position[k]);
    return PackVersion(part[0], part[1], part[2], part[3]);
}

int CompareVersionText(const wchar_t* first, const wchar_t* second) {
    if (!first || !second || !*second) return -2;
    unsigned long long a = ParseVersionText(first);
    unsigned long long b = ParseVersionText(second);
    if (a < b) return -1;
    return a == b ? 0 : 1;
}

}  // namespace qel_internal
