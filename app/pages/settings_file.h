// qelSet.ini beside the program: the settings dialog's four values. Read
// with the profile functions; written whole by the dialog's OK only.
#pragma once

#include <string>

struct InstallSettings {
    int path = 0;         // [install] Path: 1 or 2, 0 when absent
    int associate = 0;    // [install] Ass: 2 switches the associations off
    int autoInstall = 0;  // [install] Auto: 2 switches automatic installation off
    std::wstring savePath;  // [download] savepath, at most 260 characters
};

InstallSettings ReadInstallSettings(const std::wstring& iniPath);
// Writes "1" or "2" for each choice and the download folder.
void WriteInstallSettings(const std::wstring& iniPath, bool pathOne, bool associate, bool automatic,
                          const std::wstring& savePath);
