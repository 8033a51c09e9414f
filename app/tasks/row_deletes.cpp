#include "tasks/row_deletes.h"

#include <algorithm>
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

// A path below a folder by plain names only: no step is empty or ends in
// "." or " ", so none leads back out of the folder, as ".." would, or is
// trimmed into such a step.
bool IsPlainSubPath(const std::wstring& path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find_first_of(L"\\/", start), path.size());
        if (end == start || path[end - 1] == L'.' || path[end - 1] == L' ') return false;
        start = end + 1;
    }
    return true;
}

bool IsFullPlainPath(const std::wstring& path) {
    const wchar_t drive = path.empty() ? 0 : static_cast<wchar_t>(path[0] | 0x20);
    return path.size() > 3 && drive >= L'a' && drive <= L'z' && path[1] == L':' && path[2] == L'\\' &&
           IsPlainSubPath(path.substr(3));
}

}  // namespace

bool IsDownloadedFile(const std::wstring& filePath, const std::wstring& downloadFolder) {
    return !downloadFolder.empty() && downloadFolder.back() == L'\\' && filePath.size() > downloadFolder.size() &&
           _wcsnicmp(filePath.c_str(), downloadFolder.c_str(), downloadFolder.size()) == 0 &&
           IsPlainSubPath(filePath.substr(downloadFolder.size()));
}

std::wstring UnpackFolderOf(const std::wstring& filePath, const std::wstring& packageName) {
    if (!IsPlainPackageName(packageName) || !IsFullPlainPath(filePath)) return {};
    // Cut at the last backslash, as the install does.
    return filePath.substr(0, filePath.rfind(L'\\')) + L"\\~" + packageName;
}

std::wstring UnpackFolderOfRow(const _tagTaskInfo& row) {
    if (row.type.Find(L"gpk") < 0 || !IsBusyState(row.state)) return {};
    return UnpackFolderOf(row.filePath.GetString(), row.packageName.GetString());
}
