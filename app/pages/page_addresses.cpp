/*
 * Builds the addresses of the store, search and feedback pages by joining a host, a fixed path and
 * optional query fields. The paths already contain a "?", so whatever is added begins with "&".
 * Store addresses with a device and all search addresses pass through EncodeUrlUtf8 as a whole,
 * which leaves ASCII alone and so keeps separators and earlier escapes intact.
 */
#include "pages/page_addresses.h"

#include <windows.h>

namespace {

// Copies byte by byte, which is right only for ASCII; the output of EncodeUrlUtf8 always is.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

const wchar_t* StorePagePath(StorePage page) {
    switch (page) {
    case StorePage::HomeStart: return L"/index.php?action=homev2&opt=new_indexs";
    case StorePage::StoreStart: return L"/index.php?action=storev2&opt=index";
    case StorePage::BigGames: return L"/index.php?action=bigv2&opt=index";
    case StorePage::OnlineGames: return L"/index.php?action=wangyouv2&opt=index";
    case StorePage::Categories: return L"/index.php?action=categoryv2&opt=index";
    case StorePage::Brand: return L"/index.php?action=brandv2&opt=index";
    case StorePage::SavesStart: return L"/index.php?page=1&action=cundangv2&opt=index";
    }
    // Reached only by a value outside the enumeration; the address is then the bare host.
    return L"";
}

std::wstring DeviceQueryText(const DeviceQuery& device) {
    return L"ifconnected=1&density=" + device.density + L"&sysversion=" + device.sdkLevel + L"&cpu=" + device.cpu +
           L"&mobile_brand=" + device.phoneName;
}

std::string EncodeUrlUtf8(const std::wstring& text) {
    std::string utf8;
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and an empty text gives 0 and stays empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n > 0) {
        utf8.resize(n);
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], n, nullptr,
                            nullptr);
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The high four bits come first: U+00E9 is C3 A9 in UTF-8 and becomes "%C3%A9".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::wstring StorePageAddress(const std::wstring& hostUrl, StorePage page, const DeviceQuery* device) {
    const std::wstring plain = hostUrl + StorePagePath(page);
    // Returned without encoding, as the fixed paths are plain ASCII.
    if (!device || page == StorePage::Brand) return plain;
    return Widen(EncodeUrlUtf8(plain + L"&" + DeviceQueryText(*device)));
}

std::wstring SearchPageAddress(const std::wstring& hostUrl, const std::wstring& text, const DeviceQuery* device) {
    std::wstring address = hostUrl + L"/index.php?action=searchv2&opt=index&";
    if (device) address += DeviceQueryText(*device) + L"&";
    address += L"q=";
    static const wchar_t hex[] = L"0123456789ABCDEF";
    for (wchar_t c : text) {
        // These must be escaped here, because EncodeUrlUtf8 passes ASCII through and could not
        // tell them from the address's own separators. "a b&c" becomes "a%20b%26c"; all six lie
        // below 0x80, so two digits are enough.
        if (c == L'&' || c == L'=' || c == L'#' || c == L'+' || c == L'%' || c == L' ') {
            address += L'%';
            address += hex[c >> 4];
            address += hex[c & 15];
        } else {
            address += c;
        }
    }
    return Widen(EncodeUrlUtf8(address));
}

std::wstring FeedbackPageAddress(const std::wstring& hostUrl, const std::wstring& version,
                                 const std::wstring& windowsName, const std::wstring& phoneName) {
    std::wstring address = hostUrl + L"/index.php?action=feedbackv2&opt=index";
    // Empty texts drop their whole field: version "2.1", Windows name "win7_64" and no phone add
    // "&version=2.1&pc=win7_64".
    if (!version.empty()) address += L"&version=" + version;
    if (!windowsName.empty()) address += L"&pc=" + windowsName;
    if (!phoneName.empty()) address += L"&mobile=" + phoneName;
    return address;
}
