// Addresses of the store pages on the page host, with and without the
// connected phone's device query, and the address encoding they share.
#pragma once

#include <string>

enum class StorePage { HomeStart, StoreStart, BigGames, OnlineGames, Categories, Brand, SavesStart };

// What the pages learn of the connected phone.
struct DeviceQuery {
    std::wstring density;
    std::wstring sdkLevel;
    std::wstring cpu;
    std::wstring phoneName;
};

// The page's path and query after the page host.
const wchar_t* StorePagePath(StorePage page);
// "ifconnected=1&density=...&sysversion=...&cpu=...&mobile_brand=...", the
// texts unchanged.
std::wstring DeviceQueryText(const DeviceQuery& device);
// UTF-8, every byte from 0x80 up as "%" and two upper-case hex digits, every
// other byte unchanged.
std::string EncodeUrlUtf8(const std::wstring& text);
// hostUrl ("http://host") + the page; with a device (not for the brand page)
// "&" + its query, and the whole address encoded.
std::wstring StorePageAddress(const std::wstring& hostUrl, StorePage page, const DeviceQuery* device);
// The search page for a search text: the characters that mean something in
// a query (& = # + % and the blank) escaped, the whole address encoded.
std::wstring SearchPageAddress(const std::wstring& hostUrl, const std::wstring& text, const DeviceQuery* device);
// The feedback page: "&version=", "&pc=", "&mobile=" for each text that is
// not empty, nothing encoded.
std::wstring FeedbackPageAddress(const std::wstring& hostUrl, const std::wstring& version,
                                 const std::wstring& windowsName, const std::wstring& phoneName);
