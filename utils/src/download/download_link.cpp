// The protocol link ("/d tobrelin://..."), the completion time of a task and
// the site's link for an app name.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/no_throw.h"
#include "text/record_text.h"

#include <shellapi.h>

#include <cwctype>

using namespace qel_internal;

namespace {

const wchar_t kScheme[] = L"tobrelin://";
// Length of kScheme without its terminator; the two must change together.
const size_t kSchemeLength = 11;

std::vector<std::wstring> Arguments(const wchar_t* commandLine) {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(commandLine, &count);
    // A failed split yields an empty list, which the caller's count check then rejects.
    if (!list) return arguments;
    for (int i = 0; i < count; ++i) arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

// The text after the scheme; the scheme's case is ignored only at the start.
bool LinkRest(std::wstring argument, std::wstring& rest) {
    for (size_t i = 0; i < argument.size() && i < kSchemeLength; ++i)
        argument[i] = static_cast<wchar_t>(towlower(argument[i]));
    const size_t at = argument.find(kScheme);
    if (at == std::wstring::npos) return false;
    rest = argument.substr(at + kSchemeLength);
    return true;
}

// The name travels URL-encoded UTF-8.
std::wstring DecodedName(const std::wstring& part) {
    std::unique_ptr<char[]> narrow = WideToFileApi(part.c_str());
    if (!narrow) return std::wstring();
    return Utf8StringToWide(UrlDecode(narrow.get()));
}

wchar_t* CopyOut(const std::wstring& text, wchar_t* buffer, unsigned length) {
    // With a length of 0 nothing is written, not even a terminator, yet the buffer is still
    // returned.
    if (length > 0) CopyToField(buffer, length, text);
    return buffer;
}

}  // namespace

int QelUtilsDownload::ParseQelDownloadUrl(const wchar_t* commandLine, QelDownloadSpace::QelDownLoadInfo* info) {
    if (!commandLine || !info) return 0;
    return NoThrow(0, [&] {
        const std::vector<std::wstring> arguments = Arguments(commandLine);
        // Exactly two arguments are accepted, with the switch first, so the command line must not
        // include the program name.
        if (arguments.size() != 2 || _wcsicmp(arguments[0].c_str(), L"/d") != 0) return 0;
        std::wstring coded;
        if (!LinkRest(arguments[1], coded)) return 0;
        const std::wstring text = Base64DecodeWide(coded.c_str());
        // The decoded text is url|name|rest, with the last part optional. For "u|n|r" the bars are
        // at 1 and 3: rest starts at 4, and the name starts at 2 with length 3 - 1 - 1 = 1.
        // Without a second bar the name runs to the end.
        const size_t first = text.find(L'|');
        if (first == std::wstring::npos) return 0;
        const size_t second = text.find(L'|', first + 1);
        std::wstring namePart = text.substr(first + 1);
        if (second != std::wstring::npos) {
            CopyToField(info->rest, text.substr(second + 1));
            namePart = text.substr(first + 1, second - first - 1);
        }
        const std::wstring name = DecodedName(namePart);
        // An empty name, like a missing rest, leaves its field untouched, so the caller should
        // clear info beforehand.
        if (!name.empty()) CopyToField(info->name, name);
        CopyToField(info->url, text.substr(0, first));
        return 1;
    });
}

wchar_t* QelUtilsBase::GetDownloadCompletedTime(wchar_t* buffer, unsigned length) {
    if (!buffer || length == 0) return nullptr;
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[32];
    // With a four-digit year this makes 16 characters, so the caller needs a length of 17 to get
    // it uncut.
    _snwprintf(text, 32, L"%04d-%02d-%02d %02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    text[31] = L'\0';
    return CopyOut(text, buffer, length);
}

wchar_t* QelUtilsBase::BuildAppNameHyperLink(const wchar_t* appName, wchar_t* buffer, unsigned length) {
    if (!buffer) return nullptr;
    const std::wstring site = QelDownloadSpace::kQelSiteAddress;
    if (!appName || !*appName) return CopyOut(site + L"/?from=qelinstaller", buffer, length);
    // The buffer is written only by the final copy, so an exception while encoding returns it with
    // its earlier contents.
    return NoThrow(buffer, [&] {
        std::unique_ptr<char[]> narrow = WideToFileApi(appName);
        const std::string encoded = narrow ? UrlEncode(narrow.get()) : std::string();
        // Widening one character at a time is enough because URL-encoded text is plain ASCII. A
        // name that could not be converted gives an empty q value.
        const std::wstring query(encoded.begin(), encoded.end());
        return CopyOut(site + L"/search.php?q=" + query + L"&from=qelinstaller", buffer, length);
    });
}
