// Where the game dictionary is fetched: its page URLs and keys. The API host
// and the page-1 key are settings (qelSet.ini [hosts] api, [dictionary] key).
#pragma once

#include <string>

// Lower-case hexadecimal MD5 of host + path, followed by the query, hashed again.
std::string DictionaryPageKey(const std::string& apiHost, int pageNumber);
std::string DictionaryPageUrl(const std::string& apiHost, int pageNumber, const std::string& key);
// The URL of page 1 with the configured key (by default the computed one).
std::string DictionaryFirstPageUrl();
// 500 rows a page, rounded up.
int DictionaryPageCount(int total);
