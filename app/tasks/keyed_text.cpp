/*
 * Cuts a text into the values between known keys, in two passes: the place of each key first, then
 * the stretch from its end to the next key.
 */
#include "tasks/keyed_text.h"

#include <cwchar>

bool CutKeyedValues(const std::wstring& text, const std::vector<const wchar_t*>& keys,
                    std::vector<std::wstring>& values) {
    std::vector<size_t> at;
    for (const wchar_t* key : keys) {
        size_t found = text.find(key);
        if (found == std::wstring::npos) return false;
        at.push_back(found);
    }
    // Cleared only once every key is found, so a false return leaves the caller's values
    // unchanged.
    values.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t begin = at[i] + wcslen(keys[i]);
        size_t end = i + 1 < keys.size() ? at[i + 1] : text.size();
        values.push_back(end > begin ? text.substr(begin, end - begin) : std::wstring());
    }
    return true;
}

std::wstring CutAtBar(const std::wstring& value) {
    size_t bar = value.find(L'|');
    return bar == std::wstring::npos || bar == 0 ? value : value.substr(0, bar);
}
