// Base64, code-page conversions, URL coding and the case-blind ordering.
#include "coding/text_convert.h"

#include <cstring>

namespace qel_internal {

namespace {

// Converts text between Base64, code pages and URL coding, and orders wide strings without regard
// to ASCII case. The functions hold no state; the public code-page functions are thin layers over
// NarrowToWide and WideToNarrow, which differ only in direction. Base64Encode indexes this
// alphabet while Base64Decode goes through Base64Value, so the order here and the ranges there
// must stay in step.
const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUpperHex[] = "0123456789ABCDEF";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// strchr also finds the terminating zero, so a zero byte would count as unchanged; UrlEncode stops
// before it ever passes one.
bool PassesUrlUnchanged(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           strchr("-_.!~*'()", c) != nullptr;
}

// The process can switch its file functions between the two code pages at run time, so the choice
// is made anew on every call.
UINT FileApiCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// The length of -1 makes both calls include the terminating zero. The first call only measures,
// the second fills exactly n characters, and an empty text gives an array holding just the
// terminator, not null.
std::unique_ptr<wchar_t[]> NarrowToWide(UINT codePage, const char* text) {
    if (!text) return nullptr;
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    std::unique_ptr<wchar_t[]> wide(new wchar_t[n]);
    if (MultiByteToWideChar(codePage, 0, text, -1, wide.get(), n) <= 0) return nullptr;
    return wide;
}

std::unique_ptr<char[]> WideToNarrow(UINT codePage, const wchar_t* text) {
    if (!text) return nullptr;
    int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    std::unique_ptr<char[]> narrow(new char[n]);
    if (WideCharToMultiByte(codePage, 0, text, -1, narrow.get(), n, nullptr, nullptr) <= 0)
        return nullptr;
    return narrow;
}

// Folds a to z only, so the result does not depend on the locale, and accented letters keep their
// case.
wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? c - (L'a' - L'A') : c; }

}  // namespace

std::string Base64Encode(const void* bytes, size_t count) {
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    std::string out;
    // Every started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((count + 2) / 3 * 4);
    for (size_t i = 0; i < count; i += 3) {
        size_t left = count - i;
        unsigned group = in[i] << 16;
        if (left > 1) group |= in[i + 1] << 8;
        if (left > 2) group |= in[i + 2];
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        // Missing bytes stay zero in the group and their characters become padding, so the single
        // byte "M" gives "TQ==".
        out += left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return out;
}

std::string Base64Decode(const char* text) {
    std::string out;
    if (!text) return out;
    unsigned group = 0;
    int held = 0;
    for (const char* p = text; *p; ++p) {
        int value = Base64Value(*p);
        if (value < 0) break;
        group = (group << 6) | value;
        // Four characters of 6 bits fill 24 bits, which leave as three bytes, highest first; each
        // cast keeps the low 8 bits.
        if (++held == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group);
            group = 0;
            held = 0;
        }
    }
    // A final group of k characters carries k - 1 whole bytes.
    if (held == 2) {
        // Two characters hold 12 bits; the lowest 4 are filler and are shifted out.
        out += static_cast<char>(group >> 4);
    } else if (held == 3) {
        // Three characters hold 18 bits, the lowest 2 being filler: "TWE=" stops at the "=" with
        // three held and gives "Ma". A single leftover character has too few bits for a byte and
        // is dropped.
        out += static_cast<char>(group >> 10);
        out += static_cast<char>(group >> 2);
    }
    return out;
}

std::wstring Base64DecodeWide(const wchar_t* text) {
    std::unique_ptr<char[]> ansi = WideToNarrow(CP_ACP, text);
    if (!ansi) return std::wstring();
    // The decoded bytes pass as a zero-terminated string, so a zero byte among them ends the
    // result.
    std::unique_ptr<wchar_t[]> wide = NarrowToWide(CP_ACP, Base64Decode(ansi.get()).c_str());
    return wide ? std::wstring(wide.get()) : std::wstring();
}

std::unique_ptr<wchar_t[]> Utf8ToWide(const char* utf8) { return NarrowToWide(CP_UTF8, utf8); }

std::unique_ptr<char[]> WideToUtf8(const wchar_t* wide) { return WideToNarrow(CP_UTF8, wide); }

std::wstring Utf8StringToWide(const std::string& utf8) {
    std::unique_ptr<wchar_t[]> wide = Utf8ToWide(utf8.c_str());
    return wide ? std::wstring(wide.get()) : std::wstring();
}

std::unique_ptr<wchar_t[]> FileApiToWide(const char* text) {
    return NarrowToWide(FileApiCodePage(), text);
}

std::unique_ptr<char[]> WideToFileApi(const wchar_t* text) {
    std::unique_ptr<char[]> narrow = WideToNarrow(FileApiCodePage(), text);
    if (narrow) {
        // With no default character given, the conversion puts in the system's own, normally "?".
        // A question mark that was in the text from the start cuts it just the same.
        char* mark = strchr(narrow.get(), '?');
        if (mark) *mark = '\0';
    }
    return narrow;
}

std::string UrlEncode(const char* text) {
    std::string out;
    if (!text) return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == ' ') {
            out += '+';
        } else if (PassesUrlUnchanged(*p)) {
            out += static_cast<char>(*p);
        } else {
            out += '%';
            out += kUpperHex[*p >> 4];
            out += kUpperHex[*p & 15];
        }
    }
    return out;
}

std::string UrlDecode(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // The byte is the run of hex digits that leads the next two
            // characters; a text ending inside the escape ends the result.
            if (!p[1]) break;
            // "%41" gives "A". In "%4G" only the 4 counts, giving byte 4, and the G is still
            // consumed; with no leading digit the value stays 0.
            int value = 0;
            int digit = HexValue(p[1]);
            if (digit >= 0) {
                value = digit;
                int second = p[2] ? HexValue(p[2]) : -1;
                if (second >= 0) value = value * 16 + second;
            }
            c = static_cast<char>(value);
            // Steps over the escape's one or two characters; the loop's own ++p then passes the
            // last of them, so p never runs beyond the terminator.
            p += p[2] ? 2 : 1;
        }
        // A zero byte, from "%00" or from an escape without a leading digit, ends the result
        // there.
        if (c == '\0') break;
        out += c;
    }
    return out;
}

int LessNoCase(const std::wstring& first, const std::wstring& second) {
    size_t n = first.size() < second.size() ? first.size() : second.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned short a = AsciiUpper(first[i]);
        unsigned short b = AsciiUpper(second[i]);
        if (a != b) return a < b ? 1 : 0;
    }
    // With equal shared parts the shorter string comes first, and equal strings give 0 both ways.
    // NoCaseOrder needs this strictness to serve as a container's ordering, where "ABC" and "abc"
    // are one key.
    return first.size() < second.size() ? 1 : 0;
}

}  // namespace qel_internal
