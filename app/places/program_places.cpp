#include "places/program_places.h"

#include <windows.h>

#include "places/folders.h"

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ProgramFolder() {
    const std::wstring full = ProgramPath();
    const size_t slash = full.rfind(L'\\');
    return slash == std::wstring::npos ? full : full.substr(0, slash);
}

std::wstring SettingsFilePath(const std::wstring& programFolder) { return programFolder + L"\\qelSet.ini"; }

std::wstring SettingsFile() { return SettingsFilePath(ProgramFolder()); }

std::wstring ProgramDataPath(const wchar_t* sub) { return ProgramFolder() + L"\\QelDownload\\" + sub + L"\\"; }

std::wstring ProgramDataFolder(const wchar_t* sub) {
    if (!EnsureFolder(ProgramFolder() + L"\\QelDownload\\")) return std::wstring();
    const std::wstring folder = ProgramDataPath(sub);
    return EnsureFolder(folder) ? folder : std::wstring();
}
