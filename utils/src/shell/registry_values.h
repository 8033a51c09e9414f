// Registry primitives of the shell registrations: default values read,
// compared and written under one rule, and keys removed one level at a time.
// view is 0 for the default registry view or KEY_WOW64_64KEY.
#pragma once

#include <windows.h>

#include <string>

namespace qel_internal {

// The default value of root\key as text; false when the key or a text value
// is missing, when the value with its terminator needs more than maxChars
// characters (0: any length), or when the value named valueName exists but
// cannot be queried (its absence is fine).
bool ReadDefaultValue(HKEY root, const wchar_t* key, REGSAM view, std::wstring& text,
                      DWORD maxChars = 0, const wchar_t* valueName = nullptr);

// true when the default value of root\key equals expected, case ignored.
bool DefaultValueEquals(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* expected,
                        DWORD maxChars = 0);

// Sets the default value of root\key, creating the key. A default value that
// already equals text (case ignored) is left as it is, and so is the named
// value; otherwise the named value, when given, is set to an empty text. A
// key without a default value gets one. false when the key cannot be
// created or holds a default value that cannot be read as text; the
// registry's error is then the thread's last error.
bool WriteDefaultValue(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* text,
                       const wchar_t* emptyValueName = nullptr);

// Deletes root\parent\child (a key without sub-keys); errors are ignored.
void DeleteChildKey(HKEY root, const wchar_t* parent, const wchar_t* child, REGSAM view);

// KEY_WOW64_64KEY for a 32-bit process on 64-bit Windows Vista or later,
// where the URL scheme and the component classes must land in the 64-bit
// view the shell reads; 0 otherwise.
REGSAM ShellRegistryView();

}  // namespace qel_internal
