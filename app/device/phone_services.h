// What the phone link takes from the main program's helper class: the
// folders and adb path, process ends and text conversions.
#pragma once

#include <string>

namespace qel_phone_link {

// The folder of the running program, without a trailing backslash.
std::wstring AppDir();
// "drv\qel_adb.exe" under the program folder; empty when it is missing.
std::wstring AdbPath();
void KillProcessesNamed(const wchar_t* imageName);

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace qel_phone_link
