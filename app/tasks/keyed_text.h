// The "|key=value" texts of the downloads: download commands and the lines
// of the task files. Keys are searched from the start of the whole text and
// the first occurrence counts; each value runs from the end of its key to
// the start of the next key in the given order (empty when that key comes
// first), the last value to the end of the text.
#pragma once

#include <string>
#include <vector>

// False when a key is missing; values in key order otherwise.
bool CutKeyedValues(const std::wstring& text, const std::vector<const wchar_t*>& keys,
                    std::vector<std::wstring>& values);
// An icon value ends before its first "|", unless the "|" comes first.
std::wstring CutAtBar(const std::wstring& value);
