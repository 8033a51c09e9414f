/*
 * Copies folder trees, replaces files that may be in use, and clears a folder of files that are
 * not on a list. The three operations are independent of each other and share only the debug
 * output and the random name helper. Each returns 1 or 0, and the two that copy send the reason
 * for most failures to the debugger. None of them undoes completed steps when a later one fails.
 */
#include "files/folder_ops.h"

#include "QelUtils.h"
#include "coding/text_convert.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

namespace qel_internal {
namespace {

void DebugLine(const wchar_t* format, ...) {
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 1024, format, args);
    va_end(args);
    // _vsnwprintf writes no terminator when the text fills the buffer, so the last character is
    // always set. Longer messages are cut.
    line[1023] = L'\0';
    OutputDebugStringW(line);
}

// Four to nine random letters, "~1" should that fail.
std::wstring RandomName() {
    wchar_t name[16] = {};
    // The remainder is 0 to 5, so count is 4 to 9 and fits the 16 characters with room for the
    // terminator.
    const unsigned count = 4 + static_cast<unsigned>(QelUtilsBase::QelBaseRand()) % 6;
    if (!QelUtilsBase::GetRandString(name, count)) return L"~1";
    return name;
}

}  // namespace

// Works depth first and stops at the first failure, which passes up through the recursion; what
// was copied until then stays. The same index and status go through all levels, so progress covers
// the whole tree.
int CopyFolderTree(const wchar_t* source, const wchar_t* target, unsigned& index,
                   QelGpkSpace::QelCopyFileStatus* status) {
    if (!source || !target) return 0;
    const std::wstring from = source, to = target;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((from + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    // An existing target folder is accepted, so the source is merged into it.
    if (!CreateDirectoryW(target, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        DebugLine(L"创建目录 %s 失败！错误代号：%d\n", target, static_cast<int>(GetLastError()));
        FindClose(find);
        return 0;
    }
    int result = 1;
    do {
        // The entries for the folder itself and its parent must be skipped, or the recursion would
        // not end.
        if (IsDotEntry(entry)) continue;
        const std::wstring childFrom = from + L"\\" + entry.cFileName;
        const std::wstring childTo = to + L"\\" + entry.cFileName;
        if (IsFolderEntry(entry)) {
            result = CopyFolderTree(childFrom.c_str(), childTo.c_str(), index, status);
            if (!result) break;
            continue;
        }
        // Reported before the copy, and for files only. A null status turns reporting off.
        if (status) QelUtilsGpk::PrintfCopyStatus(index, status);
        // FALSE lets the copy overwrite a file of the same name.
        if (!CopyFileW(childFrom.c_str(), childTo.c_str(), FALSE)) {
            DebugLine(L"复制 %s 文件到 %s 文件失败！错误代号：%d\n", childFrom.c_str(), childTo.c_str(),
                      static_cast<int>(GetLastError()));
            result = 0;
            break;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return result;
}

int ReplaceLockedFile(const wchar_t* target, const wchar_t* replacement) {
    if (!target || !target[0] || !replacement) return 0;
    const wchar_t* slash = wcsrchr(target, L'\\');
    const wchar_t* dot = wcsrchr(target, L'.');
    if (!slash || !dot) {
        DebugLine(L"替换文件失败！路径无效\n旧文件：%s\n新文件：%s\n", target, replacement);
        return 0;
    }
    // A loaded file cannot be overwritten but can be renamed; the old copy
    // goes when Windows restarts.
    const std::wstring aside = std::wstring(target, slash) + L"\\" + RandomName() + dot;
    const int renamed = _wrename(target, aside.c_str());
    if (renamed != 0) {
        DebugLine(L"重命名失败！错误代号：%d\n新文件名：%s\n", renamed, aside.c_str());
        return 0;
    }
    // A failure here is only logged, since the target's name is already free and the replacement
    // can go on.
    if (!MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        DebugLine(L"重启删除文件失败！错误代号：%d\n", static_cast<int>(GetLastError()));
    // TRUE makes the copy fail if a file has meanwhile appeared under the target name.
    if (!CopyFileW(replacement, target, TRUE)) {
        DebugLine(L"替换文件失败！错误代号：%d\n", static_cast<int>(GetLastError()));
        return 0;
    }
    return 1;
}

// names must point to six entries of 64 characters each. Subfolders and their contents are left
// alone. The result is 1 once the folder could be listed, whether or not each deletion succeeded.
int DeleteFilesNotListed(const wchar_t* folder, const wchar_t (*names)[64]) {
    if (!folder || !folder[0] || !names) return 0;
    std::set<std::wstring, NoCaseOrder> keep;
    // The length is bounded, so a name that fills all 64 characters needs no terminator.
    for (int i = 0; i < 6; ++i) keep.emplace(names[i], wcsnlen(names[i], 64));
    const std::wstring base = folder;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((base + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (IsFolderEntry(entry) || keep.count(entry.cFileName)) continue;
        DeleteFileW((base + L"\\" + entry.cFileName).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return 1;
}

}  // namespace qel_internal
