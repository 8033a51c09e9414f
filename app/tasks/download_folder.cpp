#include "tasks/download_folder.h"

#include <windows.h>

#include "places/program_places.h"

std::wstring DownloadFolder() {
    wchar_t saved[261] = L"";
    GetPrivateProfileStringW(L"download", L"savepath", L"", saved, 261, SettingsFile().c_str());
    if (!saved[0]) return ProgramDataFolder(L"game");
    // The settings dialog stores the default folder with its backslash and a
    // browsed one without.
    std::wstring folder = saved;
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}
