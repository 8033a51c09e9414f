// Keeps the shell components in the per-user "com" folder up to date with
// the ones shipped beside the library, on a thread of its own; every outcome
// goes to the debugger output only.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/module_state.h"
#include "files/folder_ops.h"
#include "shell/component_set.h"

#include <cstdarg>
#include <cwchar>
#include <string>

using namespace qel_internal;

namespace {

// Serves both as the target folder and as the folder named in the messages, so the two cannot
// drift apart.
const wchar_t kComFolderName[] = L"com";

void Report(const wchar_t* format, ...) {
    wchar_t line[2048];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, 2047, format, args);
    va_end(args);
    // _vsnwprintf returns a negative number when the text does not fit; the buffer then holds 2047
    // characters and no terminator, which goes to index 2047, the last element. A text of exactly
    // 2047 characters is not terminated either, and n points to that same element.
    line[n < 0 ? 2047 : n] = L'\0';
    OutputDebugStringW(line);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The error comes in as an argument because later API calls could replace the thread's last error.
// The "not found" message prints both paths, since either side can be the missing one.
void ReportCopyFailure(const wchar_t* name, const std::wstring& source, const std::wstring& target,
                       DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        Report(L"复制 %s 文件到 %s 目录失败！文件或路径不存在\n源路径：%s\n目标路径：%s\n", name,
               kComFolderName, source.c_str(), target.c_str());
    else
        Report(L"复制 %s 文件到 %s 目录失败！错误代号：%d\n", name, kComFolderName, static_cast<int>(error));
}

// A target held by a running process is moved aside and the new file takes
// its name. The new file is first staged beside the target, so the target
// name never ends up without a file: should the copy after the move fail,
// the staged file is renamed into place instead.
bool ReplaceInUse(const std::wstring& target, const std::wstring& source) {
    const std::wstring staged = target + L".new";
    if (!CopyFileW(source.c_str(), staged.c_str(), FALSE)) return false;
    bool replaced = ReplaceLockedFile(target.c_str(), staged.c_str()) != 0;
    // Flags of 0 neither overwrite nor copy across volumes. Neither is needed: the target was just
    // found absent, and the staged file lies in the same folder.
    if (!replaced && !Exists(target)) replaced = MoveFileExW(staged.c_str(), target.c_str(), 0) != 0;
    // If the rename above used up the staged file, this call fails and the failure is ignored;
    // otherwise it clears away what is left of the staging.
    DeleteFileW(staged.c_str());
    return replaced;
}

// TRUE makes the copy fail when the target exists, so a file that another process put there after
// the caller's check is not overwritten.
void CopyMissing(const wchar_t* name, const std::wstring& source, const std::wstring& target) {
    if (CopyFileW(source.c_str(), target.c_str(), TRUE))
        Report(L"复制 %s 文件到 %s 目录成功！\n", name, kComFolderName);
    else
        ReportCopyFailure(name, source, target, GetLastError());
}

void UpdateOlder(const wchar_t* name, const std::wstring& source, const std::wstring& target) {
    const std::wstring have = GetFileVersionText(target.c_str());
    const std::wstring shipped = GetFileVersionText(source.c_str());
    // Only a result of -1 leads to a copy; with any other result the installed file stays.
    if (CompareVersionText(have.c_str(), shipped.c_str()) != -1) return;
    if (CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr, COPY_FILE_RESTARTABLE)) {
        Report(L"复制 %s 文件到 %s 目录成功！如果文件没被覆盖，重启后便覆盖\n", name, kComFolderName);
        return;
    }
    // Saved at once, before another call can change it. Only a sharing or lock violation shows
    // that the file is held open, which is the case ReplaceInUse handles; other errors are just
    // reported.
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
        ReportCopyFailure(name, source, target, error);
        return;
    }
    if (ReplaceInUse(target, source))
        Report(L"替换 %s 目录的 %s 文件成功！原文件将在重启后删除\n", kComFolderName, name);
    else
        ReportCopyFailure(name, source, target, GetLastError());
}

void CopyIconFolder(const std::wstring& libraryDir, const std::wstring& comDir) {
    const std::wstring target = comDir + L"\\icon";
    // The folder is copied once: if it exists, it stays as it is, whatever it contains.
    if (IsFolder(target)) return;
    unsigned index = 0;
    if (CopyFolderTree((libraryDir + L"\\icon").c_str(), target.c_str(), index, nullptr))
        Report(L"复制 %s 文件夹到 %s 目录成功！\n", L"icon", kComFolderName);
    else
        Report(L"复制 %s 文件夹到 %s 目录失败！\n", L"icon", kComFolderName);
}

DWORD WINAPI CheckQelComponentThread(LPVOID) {
    const wchar_t* data = QelUtilsBase::GetQelAppDataDirPath();
    const std::wstring libraryDir = ModuleDir();
    if (!data || libraryDir.empty()) return static_cast<DWORD>(-1);
    const bool wide = WindowsIs64Bit();
    const ComponentName* set = wide ? kComponents64 : kComponents32;
    // The bitness of Windows decides here, not that of the library: a 32-bit build on 64-bit
    // Windows takes its files from com\x64.
    const std::wstring sourceDir = libraryDir + L"\\com\\" + (wide ? L"x64" : L"x86");
    if (!IsFolder(sourceDir)) {
        Report(L"安装目录不存在 %s 目录\n", sourceDir.c_str());
        return static_cast<DWORD>(-1);
    }
    const std::wstring comDir = std::wstring(data) + L"\\" + kComFolderName;
    for (int slot = 0; slot < 6; ++slot) {
        const wchar_t* name = set[slot];
        // Slot 5 means different files in the two sets. In the 32-bit set it is QelUtils.dll,
        // taken from the library folder; in the 64-bit set it is System.Data.SQLite.DLL, taken
        // from com\x64 like the others.
        const bool besideLibrary = !wide && slot == kBesideLibrarySlot;
        const std::wstring source = (besideLibrary ? libraryDir : sourceDir) + L"\\" + name;
        const std::wstring target = comDir + L"\\" + name;
        // Slot 3 is sqlite3.dll in the 32-bit set and is left alone once present. In the 64-bit
        // set it is QelGpk_x64.dll, which is updated like any other file, hence the test of wide.
        if (!Exists(target))
            CopyMissing(name, source, target);
        else if (wide || slot != kKeptSqliteSlot)
            UpdateOlder(name, source, target);
    }
    CopyIconFolder(libraryDir, comDir);
    // Must get the same set as the loop above: with the other set, the names just copied would not
    // be in the list.
    DeleteFilesNotListed(comDir.c_str(), set);
    return 0;
}

}  // namespace

void QelUtilsBase::CheckQelComponent() {
    HANDLE thread = CreateThread(nullptr, 0, CheckQelComponentThread, nullptr, 0, nullptr);
    // Closing the handle does not stop the thread, it only gives up this reference to it. Nobody
    // waits for the thread, so the caller learns nothing about its result.
    if (thread) CloseHandle(thread);
}
