// The program's file associations of .apk, .gpk and .gsv and the shell
// icon extension's registration, as the settings dialog saves them.
#pragma once

#include <windows.h>

#include <string>

// The Windows name by version, build, Wow64 and product type ("win7_64",
// "windows_xp_32", "Windows 8_64" ...); empty for versions it does not know.
std::wstring OsNameOf(DWORD major, DWORD minor, DWORD build, bool wow64, bool workstation);
// OsNameOf for the running system.
std::wstring GetOsName();
// IsWow64Process of this process, looked up at run time; FALSE without it.
BOOL IsRunningOnWow64();

// The quoted regsvr32.exe of the system folder (without its trailing "\"),
// "/s " (or "/u /s ") and the quoted extension path under the program folder
// (with its trailing "\"): com\x64 when the name holds "64", else com\x86.
// A bare "regsvr32" would be looked for in the program's folder first.
std::wstring DeraVezirCommand(bool registerIt, const std::wstring& systemFolder, const std::wstring& programFolder,
                             const std::wstring& osName);

// Removes the associations that name this program (programPath) from the
// classes and the Explorer's file-extension choices; never another
// program's keys.
void RemoveOwnAssociations(const std::wstring& programPath);
// Writes the three types' classes for the current user (and, on Windows XP,
// for the machine).
void WriteAssociations(const std::wstring& programPath, const std::wstring& osName);
