// The program's own places: its file, its folder, the settings file
// qelSet.ini beside it and the "QelDownload\<sub>\" folders under it.
#pragma once

#include <string>

// Empty when the system cannot tell it.
std::wstring ProgramPath();
// Without a trailing backslash.
std::wstring ProgramFolder();

std::wstring SettingsFilePath(const std::wstring& programFolder);
// qelSet.ini in the program folder.
std::wstring SettingsFile();

// "<program folder>\QelDownload\<sub>\", whether it exists or not.
std::wstring ProgramDataPath(const wchar_t* sub);
// The same, made level by level; empty when a level cannot be made.
std::wstring ProgramDataFolder(const wchar_t* sub);
