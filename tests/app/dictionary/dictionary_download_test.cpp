// The game dictionary fetched page by page from the web stand-in into a
// drv folder, an outage that leaves the stored pages alone, and the pages
// read back into the package-to-folders map.
#include "helper/CommonHelper.h"
#include "dictionary/game_dictionary.h"
#include "dictionary/game_dictionary_download.h"
#include "package_fixtures.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <windows.h>

using qel_test::WebStandIn;

namespace {

const char kPath[] = "/qelhelper/qel_game_data_dic.php";

// A file that can't be opened reads as "<missing>", which keeps it apart from an empty file, read
// as "". The open shares reading only, so a file some handle still holds open for writing also
// counts as missing.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// CreateDirectoryW makes one level at a time, so the outer folder comes first. Both results are
// ignored because the folders may exist from an earlier test, and nothing is emptied: files of
// earlier tests are still there.
std::wstring DrvFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qel_dictionary_test\\drv\\";
    CreateDirectoryW((std::wstring(temp) + L"qel_dictionary_test").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Each wide character is cut to one char, which keeps the host intact only while it is plain
// ASCII.
std::string NarrowHost() {
    const std::wstring host = WebStandIn::Host();
    return std::string(host.begin(), host.end());
}

TEST(DictionaryDownload, FetchesEveryPageWithItsKey) {
    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring drv = DrvFolder();
    const std::string firstUrl = DictionaryFirstPageUrl();
    // The first address is page 1 built by the general rule, with the key worked out for that host
    // and page number.
    EXPECT_EQ(DictionaryPageUrl(NarrowHost(), 1, DictionaryPageKey(NarrowHost(), 1)), firstUrl);

    CCommonHelper helper;
    ASSERT_EQ(1, helper.DownloadGameDictionary(firstUrl, drv + L"appinfo1.dat"));
    EXPECT_EQ("2", ReadAll(drv + L"appsys.dat"));  // 501 rows
    // The page is stored still encoded, so the check is that it decodes to something.
    EXPECT_FALSE(helper.Base64Decode(ReadAll(drv + L"appinfo1.dat")).empty());
    EXPECT_NE("<missing>", ReadAll(drv + L"appinfo2.dat"));
    EXPECT_EQ("<missing>", ReadAll(drv + L"appinfo1.dat.o"));

    const auto requests = WebStandIn::RequestsTo(kPath);
    // Two requests for two pages: the reply to page 1 gives both the total and its own rows and is
    // not fetched again.
    ASSERT_EQ(2u, requests.size());
    // The key depends on the page number, so page 2 must carry its own and not the one from the
    // first address.
    EXPECT_EQ("pagesize=500&time=0&pagenum=2&key=" + DictionaryPageKey(NarrowHost(), 2), requests[1].query);
    EXPECT_EQ("VuvoRO/1.0", requests[1].Header("User-Agent"));
}

TEST(DictionaryDownload, PageCountAndOutageKeepStoredPages) {
    // At 500 rows a page the count rounds up: 501 rows need 2 pages, while 1500 fill exactly 3.
    // Zero and negative totals give no pages.
    const struct {
        int total, pages;
    } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {500, 1}, {501, 2}, {1500, 3}};
    for (const auto& c : cases) EXPECT_EQ(c.pages, DictionaryPageCount(c.total)) << c.total;

    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring drv = DrvFolder();
    CCommonHelper helper;
    ASSERT_EQ(1, helper.DownloadGameDictionary(DictionaryFirstPageUrl(), drv + L"appinfo1.dat"));
    const std::string stored = ReadAll(drv + L"appinfo1.dat");
    for (const char* mode : {"500", "badjson"}) {
        ASSERT_TRUE(WebStandIn::SetFault(kPath, mode));
        // A failed refresh returns 0 and must leave both the page and the count from the good run
        // as they were.
        EXPECT_EQ(0, helper.DownloadGameDictionary(DictionaryFirstPageUrl(), drv + L"appinfo1.dat")) << mode;
        EXPECT_EQ(stored, ReadAll(drv + L"appinfo1.dat")) << mode;
        EXPECT_EQ("2", ReadAll(drv + L"appsys.dat")) << mode;
        ASSERT_TRUE(WebStandIn::Reset());
    }
}

// A compressing service: the stored pages are the inflated texts, read to
// their end, and load like plain ones.
TEST(DictionaryDownload, GzipRepliesAreStoredInflated) {
    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring drv = DrvFolder();
    ASSERT_TRUE(WebStandIn::SetFault(kPath, "gzip"));
    CCommonHelper helper;
    ASSERT_EQ(1, helper.DownloadGameDictionary(DictionaryFirstPageUrl(), drv + L"appinfo1.dat"));
    EXPECT_EQ("2", ReadAll(drv + L"appsys.dat"));
    std::map<std::string, std::string> dictionary;
    // Both pages go into one map in page order, since the first entry for a package is the one
    // kept.
    for (const wchar_t* page : {L"appinfo1.dat", L"appinfo2.dat"}) {
        EXPECT_TRUE(AddDictionaryPage(ReadDictionaryPage(drv + page), dictionary)) << page;
    }
    EXPECT_EQ("/sdcard/xingji+/sdcard/Android/data/xj+", dictionary["com.tobrelin.standin.xingji"]);
    EXPECT_EQ("/sdcard/Android/data/com.example.game+", dictionary["com.example.game"]);
    // count comes before the [] lookup, which would insert an empty entry and hide a missing
    // package.
    EXPECT_EQ(1u, dictionary.count("com.tobrelin.standin.other"));
    EXPECT_EQ("", dictionary["com.tobrelin.standin.other"]);
    ASSERT_TRUE(WebStandIn::Reset());
}

TEST(DictionaryLoad, FirstRowWinsAndPathsJoined) {
    std::map<std::string, std::string> dictionary;
    using qel_fixture::TextCode;
    // The total of 3 does not limit the seven rows. The second a.b is ignored, 7 and null are
    // skipped among the paths of e.f, and the rows whose name is a number or absent are dropped. A
    // package without paths is still entered, with an empty text.
    ASSERT_TRUE(AddDictionaryPage(TextCode(R"({"total":"3","rows":[
        {"packagename":"a.b","datapaths":["x","y"]},
        {"packagename":"a.b","datapaths":["later"]},
        {"packagename":"c.d","datapaths":[]},
        {"packagename":"e.f","datapaths":["p",7,null,"q"]},
        {"packagename":5,"datapaths":["n"]},
        {"datapaths":["n"]},
        {"packagename":"g.h"}]})"), dictionary));
    const std::map<std::string, std::string> expected = {
        {"a.b", "x+y+"}, {"c.d", ""}, {"e.f", "p+q+"}, {"g.h", ""}};
    EXPECT_EQ(expected, dictionary);
    // A later page keeps what an earlier one gave.
    ASSERT_TRUE(AddDictionaryPage(TextCode(R"({"rows":[{"packagename":"a.b","datapaths":["z"]}]})"), dictionary));
    EXPECT_EQ("x+y+", dictionary["a.b"]);
    for (const std::string& bad : {std::string(), TextCode(""), TextCode("[1]"), TextCode("{\"rows\":"), std::string("!!")})
        EXPECT_FALSE(AddDictionaryPage(bad, dictionary)) << bad;
    // Rows that are not an array count as a readable page with nothing in it. The size of 4 below
    // also shows that the refused pages added no entry.
    EXPECT_TRUE(AddDictionaryPage(TextCode(R"({"rows":{}})"), dictionary));
    EXPECT_EQ(4u, dictionary.size());

    const std::wstring drv = DrvFolder();
    const struct {
        const char* bytes;
        // Only the leading digits count, so "12\r\n7" gives 12; text that starts with no digit
        // gives 0.
        int pages;
    } counts[] = {{"2", 2}, {"0", 0}, {"no number", 0}, {"", 0}, {"12\r\n7", 12}};
    for (const auto& c : counts) {
        // CREATE_ALWAYS drops the bytes of the case before. The handle shares nothing, so it has
        // to be closed before the count is read.
        HANDLE file = CreateFileW((drv + L"count.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, c.bytes, static_cast<DWORD>(strlen(c.bytes)), &written, nullptr);
        CloseHandle(file);
        EXPECT_EQ(c.pages, ReadDictionaryPageCount(drv + L"count.dat")) << c.bytes;
    }
    EXPECT_EQ(0, ReadDictionaryPageCount(drv + L"missing.dat"));
}

}  // namespace
