// The installed-apps orders, the uninstall dialog texts, the data folders an
// uninstall may remove, and the Google-services query and package check.
#include "apps/app_list_order.h"
#include "gservices/gs_query.h"
#include "helper/MD5Checksum.h"
#include "apps/uninstall_plan.h"

#include <gtest/gtest.h>

#include <windows.h>


namespace {

// Feeds fixed inputs to the app list sorting, the uninstall texts and commands, and the
// Google-services query, reply and package check, and compares the results with literal or
// recomputed values. No phone or server takes part; only the package test touches the disk, with
// one file in the temp folder. Small helpers build the rows, flatten a sorted list into one
// string, hash text and write bytes, so that each expectation stays a single comparison.
_tagTaskInfo App(const wchar_t* name, int size, double installTime, const wchar_t* dataPaths) {
    _tagTaskInfo app;
    app.name = name;
    app.sortSize = size;
    app.installTime = installTime;
    app.dataPaths = dataPaths;
    return app;
}

// A comma follows each name, so one string holds both the order and the number of rows.
std::wstring Names(const std::vector<_tagTaskInfo>& apps) {
    std::wstring names;
    for (const auto& app : apps) names += std::wstring(app.name.GetString()) + L",";
    return names;
}

TEST(InstalledAppsOrder, EachOrderAsTable) {
    // The sizes test signed comparison: 70000, 300, 12, -5. Compared as unsigned, -5 would come
    // first instead of last.
    const std::vector<_tagTaskInfo> apps = {
        App(L"b", 300, 2.0, L""),
        App(L"B", -5, 9.0, L"/sdcard/x+"),
        App(L"游戏", 70000, 1.0, L"/sdcard/z+"),
        App(L"a", 12, 5.0, L""),
    };
    const struct {
        AppSortOrder order;
        const wchar_t* names;
    } cases[] = {
        {AppSortOrder::Name, L"B,a,b,游戏,"},         // code order, upper case first
        {AppSortOrder::Size, L"游戏,b,a,B,"},         // signed, largest first
        {AppSortOrder::InstallTime, L"B,a,b,游戏,"},  // newest first
    };
    for (const auto& c : cases) {
        // Each order starts from the same unsorted copy, so no case leans on the result of the one
        // before.
        std::vector<_tagTaskInfo> sorted = apps;
        SortInstalledApps(sorted, c.order);
        EXPECT_EQ(c.names, Names(sorted)) << static_cast<int>(c.order);
    }
    // By type: data-package paths in falling code order, apps without one last.
    std::vector<_tagTaskInfo> sorted = apps;
    SortInstalledApps(sorted, AppSortOrder::Type);
    // "/sdcard/z+" is above "/sdcard/x+" in code order, so falling order puts this app first.
    EXPECT_EQ(L"游戏", std::wstring(sorted[0].name.GetString()));
    EXPECT_EQ(L"B", std::wstring(sorted[1].name.GetString()));
    // The order between the two apps without paths is left open.
    EXPECT_TRUE(sorted[2].dataPaths.IsEmpty() && sorted[3].dataPaths.IsEmpty());
}

TEST(UninstallDialog, QuestionsForOneAndSeveralApps) {
    // With one app the count of 3 is ignored; with several the name is.
    EXPECT_EQ(std::wstring(L"确定要卸载“捕鱼达人”?"), UninstallQuestion(true, L"捕鱼达人", 3).GetString());
    EXPECT_EQ(std::wstring(L"确定要卸载所选的3个应用?"), UninstallQuestion(false, L"捕鱼达人", 3).GetString());
    EXPECT_EQ(std::wstring(L"注：卸载时将删除数据包文件"), UninstallDataNoteText().GetString());
}

TEST(UninstallPlan, RemovesOnlyFoldersInsideTheCardSingleQuoted) {
    std::vector<std::string> skipped;
    // Paths are divided at each plus sign. The card's root must be followed by a slash and a real
    // name, which is why "/sdcardx/a" is refused although it begins with "/sdcard".
    const auto commands = DataPathRemoveCommands(
        "/sdcard/gameloft/a+/mnt/sdcard/Android/data/com.x y+"     // kept
        "/sdcard+/sdcard/+/mnt/sdcard//+"                          // the card's root
        "/sdcard/../data+/sdcard/a/..+/data/data/com.x+"           // escapes or lies elsewhere
        "/sdcard/a'; reboot; '+/sdcard/a\"b+/sdcard/a\nrm -r /+/sdcardx/a+"    // breaks the quoting, look-alike root
        "++relative/a+",
        &skipped);
    // Each command starts with a space, and the single quotes keep a path such as "com.x y" one
    // argument in the phone's shell.
    const std::vector<std::string> expected = {" rm -r '/sdcard/gameloft/a'",
                                               " rm -r '/mnt/sdcard/Android/data/com.x y'"};
    EXPECT_EQ(expected, commands);
    // Refused paths are reported unchanged and in input order. The empty pieces around "++" show
    // up in neither list.
    const std::vector<std::string> expectedSkipped = {
        "/sdcard", "/sdcard/", "/mnt/sdcard//", "/sdcard/../data", "/sdcard/a/..", "/data/data/com.x",
        "/sdcard/a'; reboot; '", "/sdcard/a\"b", "/sdcard/a\nrm -r /", "/sdcardx/a", "relative/a"};
    EXPECT_EQ(expectedSkipped, skipped);
    EXPECT_TRUE(DataPathRemoveCommands("", &skipped).empty());
}

TEST(UninstallPlan, OnlyASuccessLineCountsAsDone) {
    EXPECT_TRUE(UninstallSucceeded("\tpkg: /data/local/tmp\r\nSuccess\r\n"));
    EXPECT_TRUE(UninstallSucceeded("Success"));
    EXPECT_FALSE(UninstallSucceeded("Failure [DELETE_FAILED_INTERNAL_ERROR]\r\n"));
    EXPECT_FALSE(UninstallSucceeded("error: device not found\r\n"));
    // "Success" has to be the whole line; a plain substring search would accept this one.
    EXPECT_FALSE(UninstallSucceeded("NotSuccess\r\n"));
    EXPECT_FALSE(UninstallSucceeded(""));
}

std::string Md5(const std::string& text) {
    std::string hex(CStringA(CMD5Checksum::GetMD5(CString(text.c_str()))).GetString());
    // Hex digits are lowered so that comparisons don't depend on the case GetMD5 returns. The
    // unsigned char cast is needed because tolower is undefined for negative values other than
    // EOF.
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

TEST(GsQuery, UrlWithAndWithoutThePhoneFields) {
    const std::string host = "api.example:8080";
    // The key is hashed twice: first host and path without the scheme, then that hex text followed
    // by the query. For empty fields it is Md5(base + "locale=cn").
    const std::string base = Md5(host + "/qel427/qel_gsfinstaller.php");
    const struct {
        const char* version;
        const char* model;
        // An empty field drops its parameter. Percent sequences already in the model pass through
        // unchanged, while a space becomes a plus sign.
        const char* query;
    } cases[] = {
        {"", "", "locale=cn"},
        {"19", "", "locale=cn&sysversion=19"},
        {"", "MI 2S", "locale=cn&model=MI+2S"},
        {"23", "%E5%B0%8F%E7%B1%B3 Note", "locale=cn&sysversion=23&model=%E5%B0%8F%E7%B1%B3+Note"},
    };
    for (const auto& c : cases) {
        const std::string expected = "http://" + host + "/qel427/qel_gsfinstaller.php?" + c.query +
                                     "&key=" + Md5(base + c.query);
        EXPECT_EQ(expected, ComposeGsQueryUrl(host, c.version, c.model));
    }
}

TEST(GsQuery, RowsTakenByTypeAndKeptWhenMissing) {
    GsPackageInfo info;
    // Planted to show that an offer without a usable row keeps its old values: the row with type
    // "1" as a string must not replace it.
    info.offers[1].url = L"http://old/large.zip";
    ASSERT_TRUE(TakeGsReplyRows(R"({"rows":[
        {"type":0,"size":"5","url":"http://h/first.zip"},
        {"type":0,"size":12300000,"url":"http://h/small.zip","md5":"ABCDEF0123456789abcdef0123456789"},
        {"type":"1","size":1,"url":"http://h/ignored.zip"},
        {"type":2,"size":1,"url":"http://h/other.zip"}]})", info));
    // 12300000 bytes divided by 1000000 gives 12.3, so the text uses decimal megabytes. Of the two
    // rows of type 0, the second one's values remain.
    EXPECT_EQ(L"12.3M", info.offers[0].sizeText);
    EXPECT_EQ(L"http://h/small.zip", info.offers[0].url);
    EXPECT_EQ(12300000, info.offers[0].sizeBytes);
    EXPECT_EQ(L"http://old/large.zip", info.offers[1].url);
    EXPECT_TRUE(info.offers[1].sizeText.empty());
    EXPECT_FALSE(TakeGsReplyRows("[1]", info));
    EXPECT_FALSE(TakeGsReplyRows("not json", info));
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so the second write leaves nothing of the first.
    // Sharing is off, so the handle must be closed before the file is checked.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

TEST(GsPackage, RefusedUnlessSizeAndDigestMatch) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + GsPackageFileName();
    const std::string bytes = "PK\x03\x04 google services";
    WriteBytes(path, bytes);
    GsPackageOffer offer;
    offer.sizeBytes = static_cast<long long>(bytes.size());
    offer.md5 = Md5(bytes);
    EXPECT_TRUE(GsPackageMatchesOffer(path, offer));

    GsPackageOffer wrongSize = offer;
    wrongSize.sizeBytes += 1;
    EXPECT_FALSE(GsPackageMatchesOffer(path, wrongSize));
    // A missing digest means refusal, not a skipped check, even though the size matches.
    GsPackageOffer noDigest = offer;
    noDigest.md5.clear();
    EXPECT_FALSE(GsPackageMatchesOffer(path, noDigest));

    std::string corrupted = bytes;
    // Index 5 is the "g" after the four signature bytes and a space; flipping 0x20 makes it "G".
    // The size stays 20 bytes, so only the digest can tell.
    corrupted[5] ^= 0x20;  // same size, one byte flipped
    WriteBytes(path, corrupted);
    EXPECT_FALSE(GsPackageMatchesOffer(path, offer));
    DeleteFileW(path.c_str());
    EXPECT_FALSE(GsPackageMatchesOffer(path, offer));
}

}  // namespace
