/*
 * Fetches dictionary pages over HTTP and stores them beside the page count. Each reply goes to a
 * ".o" file, is unpacked if compressed, and must decode before it is moved onto the real name, so
 * a failed fetch leaves the earlier page file alone. Page 1 comes first because its "total" tells
 * how many pages follow; each later page then gets its own computed key and URL.
 */
#include "dictionary/game_dictionary_download.h"

#include "dictionary/game_dictionary.h"
#include "helper/CommonHelper.h"
#include "helper/MD5Checksum.h"
#include "main/ServiceHosts.h"
#include "places/program_places.h"

#include <json/json.h>
#include <windows.h>
#include <wininet.h>
#include <zlib.h>

#include <memory>

namespace {

const char kDictionaryPath[] = "/qelhelper/qel_game_data_dic.php";

// The case matters beyond looks: DictionaryPageKey hashes this text again, and upper-case digits
// would give a different key.
std::string Md5Hex(const std::string& text) {
    std::string hex(CStringA(CMD5Checksum::GetMD5(CString(text.c_str()))).GetString());
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

// The key and the URL both use this text, so they stay in step. The page size must match the 500
// in DictionaryPageCount.
std::string PageQuery(int pageNumber) { return "pagesize=500&time=0&pagenum=" + std::to_string(pageNumber); }

std::string ApiHost() { return std::string(CStringA(ServiceHostText(ServiceHost::Api).c_str()).GetString()); }

// A reply that starts like a gzip stream (byte 2 names deflate) is
// compressed; nine bytes or fewer are never taken as one.
bool LooksGzip(const char* bytes, DWORD count) {
    // The count is tested first, which also keeps the read of byte 2 within the received data.
    return count > 9 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[2]) == 0x08;
}

// The inflated text of a gzip file, read to its end; false on a read error.
bool Inflate(const std::wstring& path, std::string& text) {
    gzFile file = gzopen_w(path.c_str(), "rb");
    if (!file) return false;
    text.clear();
    std::unique_ptr<char[]> buffer(new char[8000]);
    int read = 0;
    while ((read = gzread(file, buffer.get(), 7999)) > 0) text.append(buffer.get(), read);
    gzclose(file);
    // gzread ends with 0 at the end of the data and a negative value on an error, so the last
    // result tells the two apart.
    return read == 0;
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as a failure too, even when WriteFile reports success.
    return ok && written == bytes.size();
}

// Closes its handle on every way out of the scope. Destruction runs in reverse order, so in
// FetchPage the request closes before its session.
struct InternetHandle {
    HINTERNET handle;
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
};

// Fetches the URL into target + ".o" and parses it; the temporary file stays
// when the reply does not decode.
bool FetchPage(const std::string& url, const std::wstring& target, Json::Value& root) {
    CCommonHelper helper;
    std::unique_ptr<wchar_t[]> wideUrl(helper.StringToWideAlloc(url));
    if (!wideUrl) return false;
    const std::wstring temporary = target + L".o";
    std::string reply;
    bool gzip = false;
    {
        InternetHandle session{InternetOpenW(L"VuvoRO/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
        if (!session.handle) return false;
        InternetHandle request{InternetOpenUrlW(session.handle, wideUrl.get(), nullptr, 0,
                                                INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD, 0)};
        if (!request.handle) return false;
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        // If the temporary file cannot be created, nothing is read, the reply stays empty and the
        // decoding below returns false.
        if (file != INVALID_HANDLE_VALUE) {
            std::unique_ptr<char[]> buffer(new char[8000]());
            DWORD read = 0;
            while (InternetReadFile(request.handle, buffer.get(), 7999, &read) && read > 0) {
                // Only the first chunk is tested, while reply is still empty; later chunks may
                // hold any bytes.
                if (reply.empty()) gzip = LooksGzip(buffer.get(), read);
                reply.append(buffer.get(), read);
                DWORD written = 0;
                WriteFile(file, buffer.get(), read, &written, nullptr);
            }
            // The file was opened without sharing, so it must be closed before Inflate can open
            // it.
            CloseHandle(file);
        }
    }
    // A read error keeps the compressed reply in the temporary file.
    if (gzip && (!Inflate(temporary, reply) || !WriteWhole(temporary, reply))) return false;
    return ParseDictionaryPage(reply, root);
}

// Both callers come here only after FetchPage succeeded, so a page file is replaced only by one
// that decoded.
void MoveOnto(const std::wstring& target) {
    MoveFileExW((target + L".o").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
}

}  // namespace

std::string DictionaryPageKey(const std::string& apiHost, int pageNumber) {
    return Md5Hex(Md5Hex(apiHost + kDictionaryPath) + PageQuery(pageNumber));
}

std::string DictionaryPageUrl(const std::string& apiHost, int pageNumber, const std::string& key) {
    return "http://" + apiHost + kDictionaryPath + "?" + PageQuery(pageNumber) + "&key=" + key;
}

std::string DictionaryFirstPageUrl() {
    const std::wstring ini = SettingsFile();
    wchar_t key[64] = {};
    // The buffer size includes the terminator, so at most 63 characters of the key are read.
    GetPrivateProfileStringW(L"dictionary", L"key", L"", key, 64, ini.c_str());
    const std::string host = ApiHost();
    const std::string configured(CStringA(key).GetString());
    // The configured key serves page 1 only; DownloadGameDictionary computes the keys of the later
    // pages.
    return DictionaryPageUrl(host, 1, configured.empty() ? DictionaryPageKey(host, 1) : configured);
}

// Adding 499 rounds up: 1000 rows give 2 pages, 1001 give 3. A total of zero or less gives no
// pages.
int DictionaryPageCount(int total) { return total <= 0 ? 0 : (total + 499) / 500; }

int CCommonHelper::DownloadGameDictionary(const std::string& url, const std::wstring& target) {
    Json::Value root;
    if (!FetchPage(url, target, root)) return 0;
    // Null is let through because JsonCpp turns it into an object at the look-up below; other
    // types do not allow a look-up by name.
    if (!root.isObject() && !root.isNull()) return 0;
    const Json::Value& total = root["total"];
    // The total counts only when it is a JSON string; otherwise pages is 0 and the loop below does
    // not run.
    const int pages = DictionaryPageCount(total.isString() ? StringToInt(total.asString()) : 0);
    const size_t slash = target.rfind(L'\\');
    if (slash != std::wstring::npos) {
        // slash + 1 keeps the backslash, so appsys.dat lands in the same folder as the page files,
        // where the loader looks for it.
        HANDLE file = CreateFileW((target.substr(0, slash + 1) + L"appsys.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const std::string digits = std::to_string(pages);
            DWORD written = 0;
            WriteFile(file, digits.data(), static_cast<DWORD>(digits.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    MoveOnto(target);
    const size_t dot = target.rfind(L'.');
    const std::string host = ApiHost();
    // The test dot > 0 keeps dot - 1 below from wrapping around.
    for (int n = 2; n <= pages && dot != std::wstring::npos && dot > 0; ++n) {
        // Drops the one digit before the dot: in "appinfo1.dat" the dot is at 8, so the first 7
        // characters, "appinfo", stay and page 2 becomes "appinfo2.dat". The target's page number
        // must therefore be a single digit.
        const std::wstring pageFile = target.substr(0, dot - 1) + std::to_wstring(n) + L".dat";
        // The result is not used, so one failed page does not stop those after it.
        DownloadGameDictionaryPage(DictionaryPageUrl(host, n, DictionaryPageKey(host, n)), pageFile);
    }
    // Success means that page 1 was fetched and decoded, whatever happened to the later pages.
    return 1;
}

int CCommonHelper::DownloadGameDictionaryPage(const std::string& url, const std::wstring& pageFile) {
    Json::Value root;
    if (!FetchPage(url, pageFile, root)) return 0;
    MoveOnto(pageFile);
    return 1;
}
