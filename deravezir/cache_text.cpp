/*
 * Converts names between the thread's ANSI code page and the icon cache's text form, one whole
 * character at a time. When a character does not fit, or the input ends in the middle of one, the
 * walk stops and the part already written is terminated and returned: a small buffer gives a
 * shortened name, not an error. A character that the system call fails to convert is left out and
 * the walk goes on.
 */
#include "cache_text.h"

#include <windows.h>

#include <cstring>

namespace deravezir {

namespace {

// Checks the arguments shared by both conversions; the text's length, or -1.
int TextLength(char* out, int outSize, const char* text, int length) {
    if (!out || outSize <= 0) return -1;
    // Emptied before the text is checked, so a caller that ignores -1 still finds a terminated
    // string.
    out[0] = '\0';
    if (!text) return -1;
    const int n = length > 0 ? length : static_cast<int>(strlen(text));
    return n > 0 ? n : -1;
}

// Appends a character of count bytes when it and the terminator fit.
bool Append(char* out, int outSize, int& written, const char* bytes, int count) {
    // With outSize 8, three bytes fit after 4 written ones, leaving the last place for the
    // terminator, but not after 5.
    if (written + count + 1 > outSize) return false;
    memcpy(out + written, bytes, count);
    written += count;
    return true;
}

}  // namespace

int AnsiToCacheText(char* out, int outSize, const char* text, int length) {
    const int n = TextLength(out, outSize, text, length);
    if (n < 0) return -1;
    int written = 0;
    for (int i = 0; i < n;) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (!Append(out, outSize, written, text + i, 1)) break;
            ++i;
            continue;
        }
        if (i + 1 >= n) break;  // a lead byte without its trail byte
        wchar_t unit = 0;
        // A pair that does not make exactly one UTF-16 unit fails here, and both its bytes are
        // skipped.
        const bool converted = MultiByteToWideChar(CP_THREAD_ACP, MB_PRECOMPOSED, text + i, 2, &unit, 1) == 1;
        i += 2;
        if (!converted) continue;
        // 0x4E2D becomes E4 B8 AD. Units below 0x800 take three bytes as well, where real UTF-8
        // uses two, because the way back reads three.
        const char bytes[3] = {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (unit & 0x3F))};
        if (!Append(out, outSize, written, bytes, 3)) break;
    }
    out[written] = '\0';
    return written;
}

int CacheTextToAnsi(char* out, int outSize, const char* text, int length) {
    const int n = TextLength(out, outSize, text, length);
    if (n < 0) return -1;
    int written = 0;
    for (int i = 0; i < n;) {
        const unsigned char a = static_cast<unsigned char>(text[i]);
        if (a < 0x80) {
            if (!Append(out, outSize, written, text + i, 1)) break;
            ++i;
            continue;
        }
        if (i + 2 >= n) break;  // a cut sequence
        const unsigned char b = static_cast<unsigned char>(text[i + 1]);
        const unsigned char c = static_cast<unsigned char>(text[i + 2]);
        // Undoes the packing: E4 B8 AD gives 0x4E2D again. The marker bits are masked off without
        // being checked.
        const wchar_t unit = static_cast<wchar_t>(((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F));
        i += 3;
        char bytes[4];
        const int count = WideCharToMultiByte(CP_THREAD_ACP, 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (count <= 0) continue;
        if (!Append(out, outSize, written, bytes, count)) break;
    }
    out[written] = '\0';
    return written;
}

}  // namespace deravezir
