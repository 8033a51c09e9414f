// Deleting a folder tree and finding the folder that holds a driver's files.
#include "QelUtils.h"
#include "files/folder_ops.h"

#include <cwchar>
#include <string>

namespace {

using qel_internal::IsDotEntry;
using qel_internal::IsFolderEntry;

// Deletes one file, read-only or not; 0 or the failing step's error.
DWORD DeleteOneFile(const std::wstring& path) {
    // The attributes are cleared first because DeleteFileW refuses a read-only file.
    if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL)) return GetLastError();
    if (!DeleteFileW(path.c_str())) return GetLastError();
    return 0;
}

// Depth-first: the first file of a folder records it; a sub-folder without
// one ends its parent's walk too.
bool FindFileFolder(const std::wstring& folder, std::wstring& last) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        if (IsDotEntry(entry)) continue;
        if (!IsFolderEntry(entry)) {
            last = folder;
            found = true;
            break;
        }
        // A sub-folder that held a file lets the walk go on, so a later file here or in another
        // sub-folder can still overwrite last.
        if (!FindFileFolder(folder + L"\\" + entry.cFileName, last)) break;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return found;
}

}  // namespace

unsigned long QelUtilsBase::DeleteDirectory(const wchar_t* folder, int recursive) {
    // An empty path would turn into the pattern "\*.*", the root of the current drive.
    if (!folder || !folder[0]) return 0xFFFFFFFF;
    const std::wstring base = folder;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0xFFFFFFFF;
    do {
        if (IsDotEntry(entry)) continue;
        const std::wstring child = base + L"\\" + entry.cFileName;
        DWORD error = 0;
        if (!IsFolderEntry(entry)) {
            error = DeleteOneFile(child);
        } else if (recursive) {
            // Without recursive a sub-folder is passed over with error 0; the files beside it are
            // still deleted, and RemoveDirectoryW then fails because the folder is not empty.
            error = DeleteDirectory(child.c_str(), recursive);
        }
        if (error) {
            FindClose(find);
            return error;
        }
    } while (FindNextFileW(find, &entry));
    // Read before FindClose, which may change the thread's last error.
    const DWORD ended = GetLastError();
    // An open search handle would keep the folder itself from being removed.
    FindClose(find);
    if (ended != ERROR_NO_MORE_FILES) return ended;
    if (!SetFileAttributesW(folder, FILE_ATTRIBUTE_NORMAL)) return GetLastError();
    if (!RemoveDirectoryW(folder)) return GetLastError();
    return 0;
}

int QelUtilsBase::GetDriverDirectory(wchar_t (*folder)[260]) {
    if (!folder) return 0;
    std::wstring last;
    FindFileFolder(std::wstring(*folder, wcsnlen(*folder, 260)), last);
    // The test is on last, not on the returned bool: for root\a\x.sys the walk of a sets last and
    // returns true, while the walk of root returns false.
    if (last.empty()) return 0;
    // A longer path is cut to 259 characters, leaving room for the terminator.
    const size_t n = last.size() < 260 ? last.size() : 259;
    wmemcpy(*folder, last.c_str(), n);
    (*folder)[n] = L'\0';
    return 1;
}
