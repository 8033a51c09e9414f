/*
 * Wraps the Win32 file calls as whole-file reads and writes, folder work and path cutting.
 * Failures come back as false or an empty result, and handles are closed before a function
 * returns. Nothing here locks: files are opened with full sharing, so callers that need several
 * steps to belong together must arrange that themselves. FolderOf and NameOf work on the text
 * alone and do not touch the disk.
 */
#include "phone_files.h"

#include <windows.h>

#include <algorithm>

namespace qel_phone {

namespace {

// Windows refuses an open whose sharing conflicts with a handle already open; sharing everything
// lets several programs use the same file at once.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The length is passed as a DWORD in a single call, so the bytes must stay below 4 GB. A short
// write counts as a failure.
bool WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size();
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD got = 0;
    bool ok = true;
    // A successful read of 0 bytes marks the end of the file, while a failed read makes ok false;
    // bytes then keeps the part read so far.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return ok;
}

// Opening cuts an existing file to nothing, so after a failed write its old content is gone.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes);
    CloseHandle(file);
    return ok;
}

bool AppendToFile(const std::wstring& path, const std::string& bytes) {
    // Append access without general write access puts the bytes at the file's current end, even
    // when another program has added to it since the open.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes);
    CloseHandle(file);
    return ok;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has all bits set, so without the first test a missing path would look like
    // a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileSize(const std::wstring& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Parents are made first: for a\b\c it goes back to a, then makes a, a\b and a\b\c. The walk up
// stops at an existing folder or at a path without a slash.
bool MakeFolders(const std::wstring& path) {
    if (path.empty() || IsFolder(path)) return true;
    std::wstring parent = FolderOf(path);
    if (!parent.empty() && parent != path && !MakeFolders(parent)) return false;
    // The second test covers another program making the same folder in the meantime.
    return CreateDirectoryW(path.c_str(), nullptr) || IsFolder(path);
}

bool RemoveTree(const std::wstring& path) {
    if (IsFile(path)) return DeleteFileW(path.c_str()) != FALSE;
    // The contents go first because Windows removes just empty folders. Failures inside are not
    // passed up directly, but what remains makes the last removal fail.
    for (const std::wstring& name : ListFolder(path)) RemoveTree(path + L"\\" + name);
    return RemoveDirectoryW(path.c_str()) != FALSE;
}

std::vector<std::wstring> ListFolder(const std::wstring& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    // A folder that cannot be listed looks the same as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The search order depends on the file system; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// "C:\a\b.txt" gives "C:\a", and a name without a slash gives an empty text.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A path that ends in a slash has an empty name.
std::wstring NameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A null address leaves module null, which means the running program. The reference count is left
// unchanged, so there is nothing to free afterwards.
std::wstring ModuleFolder(const void* addressInModule) {
    HMODULE module = nullptr;
    if (addressInModule) {
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(addressInModule), &module);
    }
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return FolderOf(std::wstring(path, length));
}

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

}  // namespace qel_phone
