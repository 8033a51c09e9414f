/*
 * Turns addresses and names from servers into single Windows file names. UrlLastPart and
 * UrlExtension drop the query and fragment, take the text behind the last slash and pass it
 * through SafeFileComponent. Nothing here touches the disk or keeps state between calls.
 */
#include "download/safe_names.h"

#include <cwctype>

namespace qel_net {

namespace {

bool Forbidden(wchar_t c) { return c < 0x20 || wcschr(L"\\/:*?\"<>|", c) != nullptr; }

// Windows reserves these names whatever extension follows, so the part before the first dot
// decides: "com1.tar.gz" gives "COM1" and matches, while "COM10" is too long to match.
bool DeviceName(const std::wstring& name) {
    std::wstring stem = name.substr(0, name.find(L'.'));
    for (wchar_t& c : stem) c = static_cast<wchar_t>(towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : kDevices)
        if (stem == device) return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'0' && stem[3] <= L'9';
}

std::wstring LastSegment(const std::wstring& url) {
    const std::wstring path = UrlPath(url);
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
}

}  // namespace

std::wstring SafeFileComponent(const std::wstring& name, size_t most) {
    std::wstring safe;
    for (wchar_t c : name) safe += Forbidden(c) ? L'_' : c;
    while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' ')) safe.pop_back();
    size_t lead = 0;
    while (lead < safe.size() && safe[lead] == L' ') ++lead;
    // Leading blanks must go before the device test, or " con.txt" would pass it; this way it ends
    // as "_con.txt".
    safe.erase(0, lead);
    // A name such as "..." has been cut to nothing by now.
    if (safe.empty() && !name.empty()) safe = L"_";
    if (DeviceName(safe)) safe = L"_" + safe;
    if (safe.size() > most) safe.resize(most);
    return safe;
}

std::wstring UrlPath(const std::wstring& url) { return url.substr(0, url.find_first_of(L"?#")); }

std::wstring UrlLastPart(const std::wstring& url) {
    if (UrlPath(url).find(L'/') == std::wstring::npos) return L"qel.zip";
    const std::wstring part = SafeFileComponent(LastSegment(url), 259);
    return part.empty() ? L"qel.zip" : part;
}

std::wstring UrlExtension(const std::wstring& url) {
    const std::wstring segment = LastSegment(url);
    const size_t dot = segment.rfind(L'.');
    if (dot == std::wstring::npos) return std::wstring();
    return SafeFileComponent(segment.substr(dot + 1), 32);
}

}  // namespace qel_net
