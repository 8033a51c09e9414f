/*
 * Works out which unpack folder may be deleted for a task row, and answers with an empty path
 * whenever there is none. UnpackFolderOfRow first tests the row's type and state, then
 * UnpackFolderOf checks the package name and the path and builds the folder name. Nothing is
 * deleted here; callers act on the returned text and must skip an empty one.
 */
#include "main/close_cleanup.h"

#include <cwchar>

namespace {

bool IsBusyState(const CString& state) {
    for (const wchar_t* word : {L"正在解压", L"正在复制", L"正在安装", L"正在检测"})
        if (state.Find(word) >= 0) return true;
    return false;
}

bool IsPlainPackageName(const std::wstring& name) {
    if (name.empty() || name.front() == L'.' || name.back() == L'.' || name.find(L"..") != std::wstring::npos)
        return false;
    for (wchar_t c : name)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
              c == L'.'))
            return false;
    return true;
}

// A path below the folder by plain names only: no "." or ".." step leads
// back out of it.
bool IsPlainSubPath(const std::wstring& path) {
    size_t start = 0;
    while (start < path.size()) {
        const size_t end = path.find_first_of(L"\\/", start);
        const std::wstring step = path.substr(start, end == std::wstring::npos ? end : end - start);
        // A doubled separator gives an empty step and is refused too.
        if (step.empty() || step == L"." || step == L"..") return false;
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::wstring UnpackFolderOf(const std::wstring& filePath, const std::wstring& packageName,
                            const std::wstring& downloadFolder) {
    const size_t slash = filePath.rfind(L'\\');
    if (slash == std::wstring::npos || !IsPlainPackageName(packageName) || downloadFolder.empty() ||
        downloadFolder.back() != L'\\' || filePath.size() <= downloadFolder.size() ||
        _wcsnicmp(filePath.c_str(), downloadFolder.c_str(), downloadFolder.size()) != 0 ||
        !IsPlainSubPath(filePath.substr(downloadFolder.size())))
        return {};
    return filePath.substr(0, slash) + L"\\~" + packageName;
}

std::wstring UnpackFolderOfRow(const _tagTaskInfo& row, const std::wstring& downloadFolder) {
    if (row.type.Find(L"gpk") < 0 || !IsBusyState(row.state)) return {};
    return UnpackFolderOf(row.filePath.GetString(), row.packageName.GetString(), downloadFolder);
}
