/*
 * Reads dictionary files as raw bytes, decodes a page to JSON and collects its rows as package
 * name to data paths. AddDictionaryPage builds on ParseDictionaryPage, which the download also
 * uses to check a fetched page. No function here takes g_lockDictionary: the loader fills a local
 * map first and holds the lock only to merge it.
 */
#include "dictionary/game_dictionary.h"

#include "helper/CommonHelper.h"
#include "places/folders.h"

#include <json/json.h>
#include <windows.h>

#include <memory>

std::mutex g_lockDictionary;
std::atomic<int> g_bDictionaryDownloadRequested{0};

namespace {

// Non-text elements name no folder and are left out.
std::string DataPathText(const Json::Value& paths) {
    std::string text;
    if (!paths.isArray()) return text;
    for (const Json::Value& path : paths) {
        if (path.isString()) text += path.asString() + "+";
    }
    return text;
}

}  // namespace

bool ParseDictionaryPage(const std::string& pageText, Json::Value& root) {
    CCommonHelper helper;
    const std::string decoded = helper.Base64Decode(pageText);
    if (decoded.empty()) return false;
    std::string text;
    helper.Descramble(decoded, text);
    if (text.empty()) return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

bool AddDictionaryPage(const std::string& pageText, std::map<std::string, std::string>& dictionary) {
    Json::Value root;
    // The object check comes before the look-up by name, which JsonCpp allows only on an object or
    // null.
    if (!ParseDictionaryPage(pageText, root) || !root.isObject()) return false;
    const Json::Value& rows = root["rows"];
    // A page without a rows array still counts as valid; it just adds nothing.
    if (!rows.isArray()) return true;
    for (const Json::Value& row : rows) {
        if (!row.isObject() || !row["packagename"].isString()) continue;
        // A row without datapaths yields a null value here, so its package is stored with an empty
        // text.
        dictionary.emplace(row["packagename"].asString(), DataPathText(row["datapaths"]));
    }
    return true;
}

std::string ReadDictionaryPage(const std::wstring& path) {
    std::string bytes;
    // Write access is not shared, so the open fails and the result is empty while another handle
    // has the file open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[260];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
        // The search covers all bytes so far, not just the new chunk, so a word split between two
        // chunks is still found.
        if (bytes.find("error") != std::string::npos) break;
    }
    CloseHandle(file);
    return bytes;
}

int ReadDictionaryPageCount(const std::wstring& appsysPath) {
    const std::string first = ReadDictionaryPage(appsysPath);
    // Without a line break find_first_of gives npos and the whole text is taken, which is how the
    // download writes appsys.dat: digits only.
    const std::string line = first.substr(0, first.find_first_of("\r\n"));
    return CCommonHelper().StringToInt(line);
}

std::wstring DictionaryFolder() {
    const std::wstring folder = CCommonHelper().GetAppDir() + L"\\drv\\";
    return EnsureFolder(folder) ? folder : std::wstring();
}
