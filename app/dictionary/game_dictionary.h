// The game dictionary on disk: drv\appsys.dat names the page count, each
// drv\appinfo<k>.dat holds one page in the text code. Loading fills a map
// from package name to its data-path text (each path followed by "+").
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace Json {
class Value;
}

// Guards g_mapGameDictionary: each clear, each page's inserts and each
// look-up pass hold it.
extern std::mutex g_lockDictionary;
// Set when the dictionary was first asked of the web service; the service
// is asked at most once per run.
extern std::atomic<int> g_bDictionaryDownloadRequested;

// A page's text decoded (base 64, then the text code) and parsed; false
// when a step fails.
bool ParseDictionaryPage(const std::string& pageText, Json::Value& root);

// The page's rows added to the map, the first row of a package winning;
// false when the page does not decode or parse to a JSON object.
bool AddDictionaryPage(const std::string& pageText, std::map<std::string, std::string>& dictionary);

// The bytes of one page file; reading stops once they hold "error".
std::string ReadDictionaryPage(const std::wstring& path);

// The number at the start of appsys.dat's first line; 0 when there is none
// or the file cannot be read.
int ReadDictionaryPageCount(const std::wstring& appsysPath);

// The drv folder under the program folder, made when missing; empty when it
// cannot be made.
std::wstring DictionaryFolder();
