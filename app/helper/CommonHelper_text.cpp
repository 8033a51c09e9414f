// CCommonHelper: code-page conversions, Base64, URL coding, the pair step of
// the text code and number texts.
#include "helper/CommonHelper.h"

#include "main/GlobalRecords.h"
#include "QelUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The simplified Chinese code page, used whatever the system's own ANSI page is.
const UINT kChineseCodePage = 936;

// The first call measures, the second fills. As count leaves out the terminator, the result has
// none of its own, and zero bytes inside the input are kept. Zero is handled first because the
// system call rejects it; a failed conversion gives an empty text.
std::wstring ToWide(UINT codePage, DWORD flags, const char* bytes, int count) {
    if (count == 0) return {};
    const int n = MultiByteToWideChar(codePage, flags, bytes, count, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes, count, &out[0], n);
    return out;
}

// The mirror of ToWide. missing is the substitute for characters the code page lacks; it must be
// null for UTF-8, where the system call refuses one.
std::string ToNarrow(UINT codePage, const wchar_t* text, int count, const char* missing) {
    if (count == 0) return {};
    const int n = WideCharToMultiByte(codePage, 0, text, count, nullptr, 0, missing, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text, count, &out[0], n, missing, nullptr);
    return out;
}

// Copies the terminator too. The caller owns the array and releases it with delete[].
template <class Ch>
Ch* NewArray(const std::basic_string<Ch>& text) {
    Ch* out = new Ch[text.size() + 1];
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(Ch));
    return out;
}

// The terminator also gives -1, which ends the digit loop of UrlDecodeAlloc.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits up to the first other character; leading blanks and a sign as the
// C library reads them.
long long ReadInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Unsigned, so too many digits wrap round instead of being undefined. "-12ab" gives -12, and a
    // text without digits gives 0.
    unsigned long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

}  // namespace

// Strict: one invalid byte sequence makes the whole result empty.
std::wstring CCommonHelper::MultiToWide(const std::string& text) {
    return ToWide(kChineseCodePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()));
}

// Characters outside the code page become "?".
std::string CCommonHelper::WideToMulti(const std::wstring& text) {
    return ToNarrow(kChineseCodePage, text.data(), static_cast<int>(text.size()), "?");
}

// Uses the system's ANSI code page and stops at the first zero byte, whereas MultiToWide converts
// the string's full length.
std::wstring CCommonHelper::AnsiToWide(const char* text) {
    return text ? ToWide(CP_ACP, 0, text, static_cast<int>(std::strlen(text))) : std::wstring();
}

std::string CCommonHelper::WideToAnsi(const wchar_t* text) {
    return text ? ToNarrow(CP_ACP, text, static_cast<int>(wcslen(text)), nullptr) : std::string();
}

// Goes through UTF-16, as there is no direct conversion. byteCount must not reach past the buffer;
// zero bytes within it are converted like others.
std::string CCommonHelper::Utf8ToAnsi(const char* utf8, int byteCount) {
    if (!utf8 || !*utf8 || byteCount <= 0) return {};
    const std::wstring wide = ToWide(CP_UTF8, 0, utf8, byteCount);
    return ToNarrow(CP_ACP, wide.data(), static_cast<int>(wide.size()), nullptr);
}

void CCommonHelper::Utf8ToWString(const std::string& utf8, std::wstring& out) {
    const char* text = utf8.c_str();
    out = ToWide(CP_UTF8, 0, text, static_cast<int>(std::strlen(text)));
}

// Null means null input or a failed conversion; empty input gives an empty array, so the two can
// be told apart. WideToUtf8Alloc keeps the same rule.
wchar_t* CCommonHelper::Utf8ToWideAlloc(const char* utf8) {
    if (!utf8) return nullptr;
    if (!*utf8) return NewArray(std::wstring());
    const std::wstring wide = ToWide(CP_UTF8, 0, utf8, static_cast<int>(std::strlen(utf8)));
    return wide.empty() ? nullptr : NewArray(wide);
}

char* CCommonHelper::WideToUtf8Alloc(const wchar_t* text) {
    if (!text) return nullptr;
    if (!*text) return NewArray(std::string());
    const std::string utf8 = ToNarrow(CP_UTF8, text, static_cast<int>(wcslen(text)), nullptr);
    return utf8.empty() ? nullptr : NewArray(utf8);
}

char* CCommonHelper::WideToAnsiOemAlloc(const wchar_t* text) {
    if (!text) return nullptr;
    // Follows the code page the process's file functions use.
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    std::string narrow = *text ? ToNarrow(codePage, text, static_cast<int>(wcslen(text)), nullptr) : std::string();
    if (*text && narrow.empty()) return nullptr;
    // The text is cut before the first question mark, whether it was in the input or replaced a
    // character the code page lacks: "ab?cd" gives "ab".
    const size_t question = narrow.find('?');
    if (question != std::string::npos) narrow.resize(question);
    return NewArray(narrow);
}

// Converts by the C library's current locale. The memory comes from malloc and needs std::free,
// unlike the arrays of the other Alloc methods. One wide character per byte is the most the result
// can need.
wchar_t* CCommonHelper::StringToWideAlloc(const std::string& text) {
    auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (!out) return nullptr;
    size_t converted = 0;
    // A failed conversion leaves an empty text rather than undefined contents.
    if (mbstowcs_s(&converted, out, text.size() + 1, text.c_str(), _TRUNCATE) != 0 && converted == 0) out[0] = 0;
    return out;
}

// Matches the char arrays made by NewArray; null is allowed.
void CCommonHelper::FreeBuffer(const void* buffer) { delete[] static_cast<const char*>(buffer); }

// Collects 6 bits per character and emits a byte once 8 are held. With T at 19 and W at 22 in the
// alphabet, "TW" gives 19 * 64 + 22 = 1238, and 1238 >> 4 is 77, "M"; the 4 bits left wait for the
// next character.
std::string CCommonHelper::Base64Decode(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (char c : text) {
        const size_t value = c == '=' ? std::string::npos : g_strBase64Alphabet.find(c);
        // Padding, a zero byte or a character outside the alphabet ends the decoding; the bytes
        // made so far are returned and leftover bits dropped.
        if (value == std::string::npos || c == '\0') break;
        bits = (bits << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

std::wstring& CCommonHelper::Base64DecodeW(const std::wstring& in, std::wstring& out) {
    const std::string narrow = WideToAnsi(in.c_str());
    // A failed conversion leaves out as it was; otherwise the decoded bytes are read as ANSI text
    // up to their first zero.
    if (narrow.empty() && !in.empty()) return out;
    const std::string bytes = Base64Decode(narrow);
    out = AnsiToWide(bytes.c_str());
    return out;
}

char* CCommonHelper::UrlDecodeAlloc(const char* text) {
    if (!text) return nullptr;
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '+') {
            out += ' ';
        } else if (*p == '%') {
            int value = 0;
            // Takes one or two digits: "%41" gives "A", and "%4" at the end gives byte 4. Testing
            // p[i] first keeps the loop from reading behind the terminator.
            for (int i = 1; i <= 2 && p[i] && HexValue(p[i]) >= 0; ++i) value = value * 16 + HexValue(p[i]);
            out += static_cast<char>(value & 0xFF);
            // The two characters are skipped even when they are not digits;
            // the end of the text is never passed.
            for (int i = 0; i < 2 && p[1]; ++i) ++p;
        } else {
            out += *p;
        }
    }
    // A decoded zero byte ends the text.
    return NewArray(std::string(out.c_str()));
}

// Decoded bytes are read as UTF-8. If a step gives null, out keeps its old value. The input passes
// through WideToAnsiOemAlloc and so is cut at a question mark.
std::wstring& CCommonHelper::UrlDecodeW(const std::wstring& in, std::wstring& out) {
    std::unique_ptr<char[]> narrow(WideToAnsiOemAlloc(in.c_str()));
    if (!narrow) return out;
    std::unique_ptr<char[]> decoded(UrlDecodeAlloc(narrow.get()));
    if (!decoded) return out;
    std::unique_ptr<wchar_t[]> wide(Utf8ToWideAlloc(decoded.get()));
    if (wide) out = wide.get();
    return out;
}

char* CCommonHelper::UrlEncode(const CString& text) {
    std::unique_ptr<char[]> utf8(WideToUtf8Alloc(text.GetString()));
    if (!utf8) return nullptr;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = utf8.get(); *p; ++p) {
        // Unsigned, since a negative char would index kDigits out of range.
        const auto b = static_cast<unsigned char>(*p);
        // Only bytes above ASCII are escaped: "é" becomes "%C3%A9", while blanks, "%" and "&" pass
        // unchanged.
        if (b >= 0x80) {
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        } else {
            out += *p;
        }
    }
    return NewArray(out);
}

// Each pair of characters gives one byte, high half first; an odd last character is dropped. in
// and out must be different strings, because out is overwritten before in is read.
std::string& CCommonHelper::Descramble(const std::string& in, std::string& out) {
    out.assign(in.size() / 2, '\0');
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        // The mask wraps differences below zero: -1 becomes 15.
        const unsigned high = (static_cast<unsigned char>(in[i]) - QelTextCode::kHighNibbleOffset) & 15;
        const unsigned low = (static_cast<unsigned char>(in[i + 1]) - QelTextCode::kLowNibbleOffset) & 15;
        out[i / 2] = static_cast<char>((high << 4) | low);
    }
    return out;
}

std::string& CCommonHelper::ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern matches everywhere, so the loop would not end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so replacing "a" by "aa" ends too.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// Swaps a leading device name for its drive: if C: stands for \Device\HarddiskVolume3, then
// \Device\HarddiskVolume3\a.txt becomes C:\a.txt. Empty when no drive fits.
std::wstring CCommonHelper::DevicePathToDrivePath(const wchar_t* devicePath) {
    if (!devicePath) return {};
    wchar_t roots[259] = L"";
    const DWORD n = GetLogicalDriveStringsW(259, roots);
    // A count above the buffer size is the space needed, not a filled list.
    if (n == 0 || n > 259) return {};
    const std::wstring path(devicePath);
    for (const wchar_t* root = roots; *root; root += wcslen(root) + 1) {
        // QueryDosDeviceW wants "C:" without the backslash of the root.
        const std::wstring drive(root, 2);
        wchar_t device[261] = L"";
        if (!QueryDosDeviceW(drive.c_str(), device, 261)) continue;
        const size_t length = wcslen(device);
        if (length == 0 || length > 260 || path.size() < length) continue;
        if (_wcsnicmp(path.c_str(), device, length) == 0) return drive + path.substr(length);
    }
    return {};
}

std::string CCommonHelper::ULongToString(unsigned long value) {
    char text[24];
    snprintf(text, sizeof text, "%lu", value);
    return text;
}

std::string CCommonHelper::IntToString(int value) { return std::to_string(value); }

// Keeps the low 32 bits of the 64-bit value, so "4294967297" gives 1.
int CCommonHelper::StringToInt(const std::string& text) { return static_cast<int>(ReadInteger(text)); }

long long CCommonHelper::StringToInt64(const std::string& text) { return ReadInteger(text); }

void CCommonHelper::CStringToStdString(const CString& text, std::string& out) { out = WideToAnsi(text.GetString()); }
