/*
 * Turns the protocol link on a launch command line into a pending download command.
 * BuildLaunchDownloadCommand finds the switch, ParseLaunchArgument decodes the link into
 * fixed-size fields, and the result goes both to g_DownloadLinkInfo and to
 * g_strPendingDownloadCommand. A launch whose link cannot be read returns 0 and leaves the pending
 * command empty.
 */
#include "tasks/launch_link.h"

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "QelUtilsRecords.h"
#include "tasks/download_command.h"
#include "statistics/download_statistics.h"

DownloadLinkInfo g_DownloadLinkInfo;

namespace {

const wchar_t kScheme[] = L"tobrelin://";

void CopyField(wchar_t* field, size_t size, const std::wstring& text) {
    wcsncpy(field, text.c_str(), size - 1);
    // wcsncpy writes no terminator when the text fills the field, so the last place is set by
    // hand: a name of 200 characters keeps its first 127.
    field[size - 1] = L'\0';
}

std::wstring TypeOfUrl(const std::wstring& url) {
    size_t dot = url.rfind(L'.');
    return dot == std::wstring::npos ? url : url.substr(dot + 1);
}

}  // namespace

int CCommonHelper::ParseLaunchArgument(const std::wstring& text, QelDownloadSpace::QelDownLoadInfo& link) {
    if (text.empty()) return 0;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(text.c_str(), &count);
    if (!args) return 0;
    std::wstring sw = count == 2 ? args[0] : L"", piece = count == 2 ? args[1] : L"";
    LocalFree(args);
    if (count != 2 || _wcsicmp(sw.c_str(), L"/d") != 0) return 0;
    // Just the scheme, 11 characters long, is lowered so that it matches in any case; the Base64
    // after it is case-sensitive and must stay as it is.
    for (size_t i = 0; i < piece.size() && i < 11; ++i) piece[i] = towlower(piece[i]);
    size_t at = piece.find(kScheme);
    if (at == std::wstring::npos) return 0;
    std::wstring decoded;
    Base64DecodeW(piece.substr(at + wcslen(kScheme)), decoded);
    size_t bar = decoded.find(L'|');
    if (bar == std::wstring::npos) return 0;
    std::wstring url = decoded.substr(0, bar), rest = decoded.substr(bar + 1), name = rest, icon;
    size_t second = rest.find(L'|');
    // "u|n|i" gives name "n" and icon "i"; "u|n" gives name "n" and an empty icon.
    if (second != std::wstring::npos) {
        name = rest.substr(0, second);
        icon = rest.substr(second + 1);
    }
    std::wstring plainName;
    UrlDecodeW(name, plainName);
    CopyField(link.url, 1024, url);
    CopyField(link.name, 128, plainName);
    CopyField(link.rest, 1024, icon);
    return 1;
}

int CCommonHelper::BuildLaunchDownloadCommand(const wchar_t* commandLine) {
    // Emptied first, so an early return cannot leave the command of a former call.
    g_strPendingDownloadCommand.Empty();
    const std::wstring line = commandLine ? commandLine : L"";
    size_t at = line.find(L"/d");
    QelDownloadSpace::QelDownLoadInfo link{};
    if (at == std::wstring::npos || !ParseLaunchArgument(line.substr(at), link)) return 0;
    const std::wstring type = TypeOfUrl(link.url);
    g_DownloadLinkInfo.taskId = NextTaskId();
    g_DownloadLinkInfo.url = link.url;
    g_DownloadLinkInfo.iconUrl = link.rest;
    g_DownloadLinkInfo.name = link.name;
    g_DownloadLinkInfo.type = type.c_str();
    g_strPendingDownloadCommand = LaunchDownloadCommand(link.url, link.name, type, link.rest).c_str();

    PostStatisticsFields({L"406", NowText(), g_DownloadLinkInfo.url, g_DownloadLinkInfo.name, g_DownloadLinkInfo.type,
                          g_DownloadLinkInfo.sizeText, g_DownloadLinkInfo.text5, g_DownloadLinkInfo.text6,
                          g_DownloadLinkInfo.iconUrl, MultiToWide(g_strStatChannel).c_str(), L"1", g_strAppVersion});
    return 1;
}
