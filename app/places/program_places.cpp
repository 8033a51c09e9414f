/*
 * Derives the program's places from the path of its own executable. The folder is cut from that
 * path, and the settings file and data folders are built on it; only ProgramDataFolder creates
 * anything on disk.
 */
#include "places/program_places.h"

#include <windows.h>

#include "places/folders.h"

std::wstring ProgramPath() {
    // A path may be longer than MAX_PATH; a cut one would name another file.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        // A length equal to the buffer size means a cut path, so the buffer doubles: 260, 520 and
        // so on up to 33280, where the search gives up.
        if (length < path.size()) return path.substr(0, length);
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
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
    // EnsureFolder makes one level only, so QelDownload must exist before the folder inside it can
    // be made.
    if (!EnsureFolder(ProgramFolder() + L"\\QelDownload\\")) return std::wstring();
    const std::wstring folder = ProgramDataPath(sub);
    return EnsureFolder(folder) ? folder : std::wstring();
}
