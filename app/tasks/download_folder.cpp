#include "tasks/download_folder.h"

#include <windows.h>

#include "main/CommonHelper.h"

namespace {

bool MakeFolder(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProgramDataFolder(const wchar_t* sub) {
    std::wstring folder = CCommonHelper().GetAppDir() + L"\\QelDownload\\";
    if (!MakeFolder(folder)) return std::wstring();
    folder += sub;
    folder += L"\\";
    return MakeFolder(folder) ? folder : std::wstring();
}

std::wstring DownloadFolder() {
    wchar_t saved[261] = L"";
    const std::wstring settings = CCommonHelper().GetAppDir() + L"\\qelSet.ini";
    GetPrivateProfileStringW(L"download", L"savepath", L"", saved, 261, settings.c_str());
    if (saved[0]) return std::wstring(saved) + L"\\";
    return ProgramDataFolder(L"game");
}
