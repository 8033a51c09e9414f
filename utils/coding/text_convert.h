// Text primitives shared by the utility library's modules and the network
// library: Base64, code-page conversions, URL coding, case-blind ordering and
// component version texts.
// Converted texts that may come out empty are handed back as owned arrays
// (null when the conversion gives nothing), the rest as string objects.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

namespace qel_internal {

// Standard alphabet, "=" padding; empty input gives an empty text.
std::string Base64Encode(const void* bytes, size_t count);
// Reads up to the first "=" or the first character outside the alphabet
// (a space or line break ends the input); returns the decoded bytes.
std::string Base64Decode(const char* text);
// The wide text goes through the ANSI code page both ways.
std::wstring Base64DecodeWide(const wchar_t* text);

std::unique_ptr<wchar_t[]> Utf8ToWide(const char* utf8);
std::unique_ptr<char[]> WideToUtf8(const wchar_t* wide);
std::wstring Utf8StringToWide(const std::string& utf8);
// The code page of the process's narrow file functions (ANSI or OEM).
std::unique_ptr<wchar_t[]> FileApiToWide(const char* text);
// Cut at the first "?", so a character without a form in that code page
// ends the text.
std::unique_ptr<char[]> WideToFileApi(const wchar_t* text);

// Space becomes "+", letters, digits and - _ . ! ~ * ' ( ) stay, every
// other byte becomes "%XX" (upper-case digits).
std::string UrlEncode(const char* text);
std::string UrlDecode(const char* text);

// 1 when first orders before second ignoring case, else 0.
int LessNoCase(const std::wstring& first, const std::wstring& second);
struct NoCaseOrder {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return LessNoCase(a, b) != 0;
    }
};

// Fixed file version, major in the top 16 bits; 0 when the file has none.
unsigned long long GetFileVersionValue(const wchar_t* path);
// "a.b.c.d" of the above ("0.0.0.0" without a version).
std::wstring GetFileVersionText(const wchar_t* path);
unsigned long long ParseVersionText(const wchar_t* text);
// -2 when either is null or second is empty, else -1, 0 or 1.
int CompareVersionText(const wchar_t* first, const wchar_t* second);

}  // namespace qel_internal
