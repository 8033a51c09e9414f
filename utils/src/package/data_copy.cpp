// The data part of an unpacked package: counting its files and copying the
// tree to the phone's storage card with progress texts.
#include "QelUtils.h"
#include "core/no_throw.h"
#include "files/folder_ops.h"
#include "package/package_files.h"
#include "zip/zip_reader.h"

using namespace qel_internal;

namespace {

const wchar_t kMainWindowTitle[] = L"Tobrelin游戏助手";

// A zero timeout polls without waiting, and a null event counts as not signalled. A manual-reset
// event stays signalled, so each level of a recursive count sees it.
bool IsSignalled(HANDLE event) { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Every level of path up to, not including, its last component.
bool CreateLeadingFolders(const std::wstring& path) {
    // The search starts at index 3 to step over a root such as C:\. For C:\a\b\c it makes C:\a and
    // C:\a\b; CopyFolderTree makes the last level.
    for (size_t pos = path.find(L'\\', 3); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
        const std::wstring level = path.substr(0, pos);
        if (!CreateDirectoryW(level.c_str(), nullptr) && !IsFolder(level)) return false;
    }
    return true;
}

}  // namespace

namespace qel_internal {

unsigned CountFolderFiles(const std::wstring& folder, unsigned long long& sizeSum, HANDLE cancelEvent,
                          bool skipEmptyFolders) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned count = 0;
    bool holdsSomething = false;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // Set for sub-folders too, so a folder holding just an empty folder is not itself counted
        // as empty.
        holdsSomething = true;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            count += CountFolderFiles(folder + L"\\" + name, sizeSum, cancelEvent, skipEmptyFolders);
        } else {
            ++count;
            sizeSum += found.nFileSizeLow;
        }
        // Tested after the entry was counted, so a cancelled walk returns a partial count rather
        // than an error.
        if (IsSignalled(cancelEvent)) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // A folder with one file and one empty sub-folder gives 2, or 1 with skipEmptyFolders.
    return (!holdsSomething && !skipEmptyFolders) ? 1 : count;
}

}  // namespace qel_internal

unsigned long QelUtilsGpk::DeleteGpkTmpDir(const wchar_t* folder, int recursive) {
    return QelUtilsBase::DeleteDirectory(folder, recursive);
}

int QelUtilsGpk::GetDataPacketFileCount(const wchar_t* folder, const wchar_t* subFolder, HANDLE cancelEvent) {
    if (!folder || !subFolder) return 0;
    return NoThrow(0, [&] {
        unsigned long long sizeSum = 0;
        const std::wstring data = std::wstring(folder) + L"\\" + subFolder;
        return static_cast<int>(CountFolderFiles(data, sizeSum, cancelEvent, true));
    });
}

int QelUtilsGpk::CopyFolder(const wchar_t* source, const wchar_t* dest, QelGpkSpace::QelCopyFileStatus* status) {
    if (!source || !dest || !status) return 0;
    return NoThrow(0, [&] {
        if (!IsFolder(dest) && !CreateLeadingFolders(dest)) return 0;
        unsigned index = 0;
        const int copied = CopyFolderTree(source, dest, index, status);
        // PrintfCopyStatus advances index once per reported file and stops at totalFiles. A tree
        // with fewer files than that gives 0 even though it was copied.
        return index == status->totalFiles ? copied : 0;
    });
}

void QelUtilsGpk::PrintfCopyStatus(unsigned& index, QelGpkSpace::QelCopyFileStatus* status) {
    if (!status || index >= status->totalFiles) return;
    NoThrow([&] {
        const std::wstring text = L"复制数据包(" + std::to_wstring(index + 1) + L"/" +
                                  std::to_wstring(status->totalFiles) + L")";
        // The main window serves only as a condition here; the text goes to the call-back. Index 0
        // of 5 reads (1/5).
        if (status->progressProc && FindWindowW(nullptr, kMainWindowTitle)) status->progressProc(text.c_str(), 1);
    });
    // Advances even when no text was shown or building it failed, because CopyFolder compares
    // index with totalFiles.
    ++index;
}
