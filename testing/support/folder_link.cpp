#include "support/folder_link.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace qel_test {

namespace {

// Wine's mount manager extension that links the user's shell folders.
const DWORD kDefineShellFolder = CTL_CODE(0x6D, 34, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

struct ShellFolderRequest {
    BOOL createBackup;
    ULONG folderOffset, folderSize, linkOffset;
};

// Makes the Unix link at the folder path to the Unix path `target`, or with
// an empty target replaces the link that is there by an empty folder.
bool DefineShellFolder(const std::wstring& folder, const std::string& target) {
    const std::wstring ntName = L"\\??\\" + folder;
    std::vector<char> request(sizeof(ShellFolderRequest) + ntName.size() * sizeof(wchar_t) + target.size() + 1);
    auto* head = reinterpret_cast<ShellFolderRequest*>(request.data());
    head->folderOffset = sizeof(ShellFolderRequest);
    head->folderSize = static_cast<ULONG>(ntName.size() * sizeof(wchar_t));
    head->linkOffset = target.empty() ? 0 : head->folderOffset + head->folderSize;
    std::memcpy(request.data() + head->folderOffset, ntName.data(), head->folderSize);
    std::memcpy(request.data() + head->folderOffset + head->folderSize, target.c_str(), target.size() + 1);
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(manager, kDefineShellFolder, request.data(), static_cast<DWORD>(request.size()),
                                      nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return done != 0;
}

std::string UnixPathOf(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name) return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

}  // namespace

FolderLink::FolderLink(std::wstring at, const std::wstring& target) : at_(std::move(at)) {
    const std::string unixTarget = UnixPathOf(target);
    if (!unixTarget.empty()) DefineShellFolder(at_, unixTarget);
}

// The mount manager puts an empty folder where it removes a link, or makes
// one where there was nothing (the link gone, or dangling, which Wine does
// not show at all).
FolderLink::~FolderLink() {
    if (DefineShellFolder(at_, {})) RemoveDirectoryW(at_.c_str());
}

bool FolderLink::Made() const {
    const DWORD attributes = GetFileAttributesW(at_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace qel_test
