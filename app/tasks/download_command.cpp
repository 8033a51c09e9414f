/*
 * Splits a download command into its seven fields and turns outside text into file names.
 * ParseDownloadCommand fills the caller's struct only once every key was found, so a failed parse
 * leaves it untouched. It judges neither type nor name: AddDownloadTask asks IsPackageType before
 * it makes a row, and the download and icon threads pass their names through DownloadFileName.
 */
#include "tasks/download_command.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "tasks/keyed_text.h"

namespace {

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // The search resumes behind the inserted text, so a replacement is not scanned again. An empty
    // search text would match forever.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool IsDeviceName(const std::wstring& name) {
    // Windows reserves these names with an extension too: "nul .txt" is cut to "nul " and then to
    // "nul".
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = towupper(c);
    static const wchar_t* kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices)
        if (stem == device) return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'0' && stem[3] <= L'9';
}

}  // namespace

bool ParseDownloadCommand(const std::wstring& text, DownloadCommand& command) {
    std::vector<std::wstring> values;
    if (text.empty() || !CutKeyedValues(text, {L"|url=", L"|name=", L"|type=", L"|size=", L"|package=",
                                               L"|version=", L"|icon="}, values))
        return false;
    command.url = values[0];
    command.name = values[1];
    ReplaceAll(command.name, L"%20", L" ");
    command.type = values[2];
    command.sizeText = values[3];
    command.packageName = values[4];
    command.versionName = values[5];
    command.iconUrl = CutAtBar(values[6]);
    return true;
}

bool IsPackageType(const std::wstring& type) {
    return _wcsicmp(type.c_str(), L"apk") == 0 || _wcsicmp(type.c_str(), L"gpk") == 0 ||
           _wcsicmp(type.c_str(), L"gsv") == 0;
}

std::wstring DownloadFileName(const std::wstring& name, const std::wstring& type) {
    std::wstring safe;
    for (wchar_t c : name) safe += c < 32 || wcschr(L"\\/:*?\"<>|", c) ? L'_' : c;
    size_t first = safe.find_first_not_of(L". ");
    size_t last = safe.find_last_not_of(L". ");
    // Trimming follows the replacement: "..\a?b" becomes ".._a_b" and then "_a_b".
    safe = first == std::wstring::npos ? std::wstring() : safe.substr(first, last - first + 1);
    if (safe.empty()) safe = L"download";
    // Checked after trimming, which can bare a device name: ".con" becomes "con" and then "_con".
    if (IsDeviceName(safe)) safe = L"_" + safe;
    return safe + L"." + type;
}

std::wstring LaunchDownloadCommand(const std::wstring& url, const std::wstring& name, const std::wstring& type,
                                   const std::wstring& iconUrl) {
    return L"qel:download|url=" + url + L"|name=" + name + L"|type=" + type + L"|size=|package=" + name +
           L"|version=|icon=" + iconUrl;
}
