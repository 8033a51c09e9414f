/*
 * Reads one environment variable into a buffer of the size the caller allows.
 */
#include "places/environment.h"

#include <windows.h>

#include <vector>

std::wstring EnvironmentText(const wchar_t* name, unsigned long capacity) {
    std::vector<wchar_t> value(capacity, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), capacity);
    // For a value that does not fit, n is the size needed, so it is refused rather than cut:
    // capacity 8 admits seven characters.
    return n > 0 && n < capacity ? std::wstring(value.data(), n) : std::wstring();
}
