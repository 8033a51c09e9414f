/*
 * Sorts import files by extension, reads requests out of copied message data, and builds icon
 * paths and the message about packages that failed to parse. The functions share no state and
 * touch no files.
 */
#include "install/import_rules.h"

#include <cwchar>

namespace {

const size_t kMaxCopyDataChars = 1023;

}  // namespace

ImportKind ImportKindOf(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return ImportKind::None;
    const wchar_t* ext = path.c_str() + dot + 1;
    if (_wcsicmp(ext, L"apk") == 0) return ImportKind::Apk;
    if (_wcsicmp(ext, L"gpk") == 0) return ImportKind::Gpk;
    if (_wcsicmp(ext, L"gsv") == 0) return ImportKind::Gsv;
    return ImportKind::None;
}

CopyDataRequest ReadCopyDataRequest(const void* data, DWORD byteCount) {
    CopyDataRequest request;
    if (!data) return request;
    // Rounded down to whole characters, so 5 bytes give 2, then capped.
    size_t count = byteCount / sizeof(wchar_t);
    if (count > kMaxCopyDataChars) count = kMaxCopyDataChars;
    request.text.assign(static_cast<const wchar_t*>(data), count);
    // The sender's text carries no terminator, but may hold one early.
    request.text.resize(wcsnlen(request.text.c_str(), request.text.size()));
    request.download = request.text.find(L"qel:download") != std::wstring::npos;
    const std::wstring prefix = L"qel:installpath|";
    const size_t at = request.text.find(prefix);
    // The path is everything behind the prefix: "qel:installpath|C:\a.apk" gives "C:\a.apk". Both
    // markers may stand anywhere in the text.
    if (at != std::wstring::npos) request.installPath = request.text.substr(at + prefix.size());
    return request;
}

std::wstring ImportIconPath(const std::wstring& iconFolder, const std::wstring& packageName,
                            const std::wstring& versionName) {
    return iconFolder + L"\\" + packageName + versionName + L".png";
}

std::wstring UnreadablePackagesText(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths) {
        if (!names.empty()) names += L"、";
        // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text is
        // taken as the name.
        names += L"“" + path.substr(path.find_last_of(L"\\/") + 1) + L"”";
    }
    return L"安装包" + names + L"解析失败,无法安装!";
}
