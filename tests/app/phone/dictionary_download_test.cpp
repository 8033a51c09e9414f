// The game dictionary fetched page by page from the web stand-in into a
// drv folder, and an outage that leaves the stored pages alone.
#include "CommonHelper.h"
#include "game_dictionary_download.h"
#include "web_standin.h"

#include <gtest/gtest.h>

#include <windows.h>

using qel_test::WebStandIn;

namespace {

const char kPath[] = "/qelhelper/qel_game_data_dic.php";

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The marker tells a missing file from an empty one, which gives an empty string.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// CreateDirectoryW makes one level at a time, so the parent comes first. Folders left from an
// earlier run are reused with the files in them.
std::wstring DrvFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qel_dictionary_test\\drv\\";
    CreateDirectoryW((std::wstring(temp) + L"qel_dictionary_test").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::string NarrowHost() {
    const std::wstring host = WebStandIn::Host();
    // Narrows character by character, which is right only for an ASCII host name.
    return std::string(host.begin(), host.end());
}

TEST(DictionaryDownload, FetchesEveryPageWithItsKey) {
    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring drv = DrvFolder();
    const std::string firstUrl = DictionaryFirstPageUrl();
    EXPECT_EQ(DictionaryPageUrl(NarrowHost(), 1, DictionaryPageKey(NarrowHost(), 1)), firstUrl);

    CCommonHelper helper;
    // The caller names only the first page; page 2 and the page count in appsys.dat are stored
    // beside it.
    ASSERT_EQ(1, helper.DownloadGameDictionary(firstUrl, drv + L"appinfo1.dat"));
    EXPECT_EQ("2", ReadAll(drv + L"appsys.dat"));  // 501 rows
    EXPECT_FALSE(helper.Base64Decode(ReadAll(drv + L"appinfo1.dat")).empty());
    EXPECT_NE("<missing>", ReadAll(drv + L"appinfo2.dat"));
    // No ".o" file may remain beside the finished page.
    EXPECT_EQ("<missing>", ReadAll(drv + L"appinfo1.dat.o"));

    const auto requests = WebStandIn::RequestsTo(kPath);
    ASSERT_EQ(2u, requests.size());
    // The key is made from the host and the page number, so page 2 needs its own; requests[0] was
    // the first page.
    EXPECT_EQ("pagesize=500&time=0&pagenum=2&key=" + DictionaryPageKey(NarrowHost(), 2), requests[1].query);
    EXPECT_EQ("VuvoRO/1.0", requests[1].Header("User-Agent"));
}

TEST(DictionaryDownload, PageCountAndOutageKeepStoredPages) {
    // The count rounds up at 500 rows a page, so 500 gives 1 and 501 gives 2. Zero and negative
    // totals give no page.
    const struct {
        int total, pages;
    } cases[] = {{0, 0}, {-3, 0}, {1, 1}, {500, 1}, {501, 2}, {1500, 3}};
    for (const auto& c : cases) EXPECT_EQ(c.pages, DictionaryPageCount(c.total)) << c.total;

    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring drv = DrvFolder();
    CCommonHelper helper;
    ASSERT_EQ(1, helper.DownloadGameDictionary(DictionaryFirstPageUrl(), drv + L"appinfo1.dat"));
    // A good download first, so that there are stored pages for a failed one to damage.
    const std::string stored = ReadAll(drv + L"appinfo1.dat");
    for (const char* mode : {"500", "badjson"}) {
        // One server error and one unreadable answer: both must return 0 and leave the page and
        // the count as they were.
        ASSERT_TRUE(WebStandIn::SetFault(kPath, mode));
        EXPECT_EQ(0, helper.DownloadGameDictionary(DictionaryFirstPageUrl(), drv + L"appinfo1.dat")) << mode;
        EXPECT_EQ(stored, ReadAll(drv + L"appinfo1.dat")) << mode;
        EXPECT_EQ("2", ReadAll(drv + L"appsys.dat")) << mode;
        ASSERT_TRUE(WebStandIn::Reset());
    }
}

}  // namespace
