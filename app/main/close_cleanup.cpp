#include "close_cleanup.h"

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

}  // namespace

std::wstring UnpackFolderOfRow(const _tagTaskInfo& row) {
    if (row.type.Find(L"gpk") < 0 || !IsBusyState(row.state)) return {};
    const std::wstring path(row.filePath.GetString());
    const std::wstring package(row.packageName.GetString());
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || !IsPlainPackageName(package)) return {};
    return path.substr(0, slash) + L"\\~" + package;
}
