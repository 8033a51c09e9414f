// aapt.exe in the program's "drv" folder, run on a local APK.
#pragma once

#include <string>

// The tool's printed text (output and error together) as wide text read
// from UTF-8; empty when it could not be started. A tool that stays silent
// for 3 seconds is ended.
std::wstring RunAaptCommand(const std::wstring& commandLine);

// " d badging" of the APK; empty when aapt could not be started.
std::wstring AaptBadgingOutput(const std::wstring& apkPath);

// Fills the current imported-package record (g_CurPackage) from the
// badging of the APK; true when every key was found.
bool AaptParseApkBadging(const wchar_t* apkPath);
