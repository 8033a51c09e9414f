// Pure rules of a save's restore to the phone: where the save goes, the
// adb push that puts it there and the row's text for the agent's answer.
#pragma once

#include <string>

// The folder on the phone that the agent restores saves from.
inline constexpr const wchar_t* kSaveRestoreFolder = L"/mnt/sdcard/QelBackup/user/";

// "<adb> -s <serial> push "<path>" /mnt/sdcard/QelBackup/user/"
std::wstring SavePushCommand(const std::wstring& adb, const std::wstring& serial, const std::wstring& path);
// The phone path the agent is given: "mnt/sdcard/QelBackup/user/<title>.gsv".
std::string SavePhonePath(const std::string& title);
// "还原存档成功！" for 1; the reason for -11 to -14; else "存档还原失败！".
std::wstring SaveRestoreText(int code);
