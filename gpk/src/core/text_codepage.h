// Conversions between wide text and the narrow texts adb and the main
// window use. The code page is always named; the C locale is never touched.
#pragma once

#include <string>

namespace qel_gpk {

// Simplified Chinese code page 936, whatever the system's own.
std::string WideToAnsi(const std::wstring& text);

// The calling thread's ANSI code page.
std::string WideToThreadAnsi(const std::wstring& text);

}  // namespace qel_gpk
