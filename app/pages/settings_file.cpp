/*
 * Carries the settings between the INI file and the program through the Windows profile functions.
 * A missing file or key reads as 0 or as an empty text. Choices are written as 1 or 2, which
 * leaves 0 to mean that none was stored.
 */
#include "pages/settings_file.h"

#include <windows.h>

InstallSettings ReadInstallSettings(const std::wstring& iniPath) {
    InstallSettings s;
    s.path = GetPrivateProfileIntW(L"install", L"Path", 0, iniPath.c_str());
    s.associate = GetPrivateProfileIntW(L"install", L"Ass", 0, iniPath.c_str());
    s.autoInstall = GetPrivateProfileIntW(L"install", L"Auto", 0, iniPath.c_str());
    // MAX_PATH is 260; the extra place holds the terminating null, so a longer folder is cut to
    // 260 characters.
    wchar_t folder[MAX_PATH + 1] = L"";
    GetPrivateProfileStringW(L"download", L"savepath", L"", folder, MAX_PATH + 1, iniPath.c_str());
    s.savePath = folder;
    return s;
}

void WriteInstallSettings(const std::wstring& iniPath, bool pathOne, bool associate, bool automatic,
                          const std::wstring& savePath) {
    WritePrivateProfileStringW(L"install", L"Path", pathOne ? L"1" : L"2", iniPath.c_str());
    WritePrivateProfileStringW(L"install", L"Ass", associate ? L"1" : L"2", iniPath.c_str());
    WritePrivateProfileStringW(L"install", L"Auto", automatic ? L"1" : L"2", iniPath.c_str());
    WritePrivateProfileStringW(L"download", L"savepath", savePath.c_str(), iniPath.c_str());
}
