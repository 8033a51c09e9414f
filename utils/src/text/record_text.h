// Texts in and out of the fixed-width fields of the shared records, and the
// thread's ANSI code page in which manifests and several bodies carry them.
#pragma once

#include <cstddef>
#include <string>

namespace qel_internal {

// The field's text up to its terminator or its width, whichever comes first.
std::wstring FieldText(const wchar_t* field, size_t width);
std::string FieldText(const char* field, size_t width);
template <size_t N>
std::wstring FieldText(const wchar_t (&field)[N]) { return FieldText(field, N); }
template <size_t N>
std::string FieldText(const char (&field)[N]) { return FieldText(field, N); }

// Copies text cut to fit the field with its terminator.
void CopyToField(wchar_t* field, size_t width, const std::wstring& text);
void CopyToField(char* field, size_t width, const std::string& text);
template <size_t N>
void CopyToField(wchar_t (&field)[N], const std::wstring& text) { CopyToField(field, N, text); }
template <size_t N>
void CopyToField(char (&field)[N], const std::string& text) { CopyToField(field, N, text); }

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

}  // namespace qel_internal
