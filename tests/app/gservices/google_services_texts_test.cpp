// The Google-services installer's texts: the query URL built from the phone
// the agent described, the download's words and progress text, the causes of
// the agent's codes and what goes to the phone.
#include "main/GlobalRecords.h"
#include "helper/MD5Checksum.h"
#include "tasks/engine_transfer.h"
#include "gservices/google_services_texts.h"
#include "gservices/gs_query.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The digest comes back as wide text, so it is narrowed and lowered here, because the URL case
// compares the key letter by letter. The cast to unsigned char matters: tolower is undefined for a
// negative char.
std::string Md5(const std::string& text) {
    std::string hex(CStringA(CMD5Checksum::GetMD5(CString(text.c_str()))).GetString());
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

// Names code page 936 outright, so the bytes don't depend on the machine's own code page. The
// length -1 takes in the terminator, and text and terminator together must fit in 64 bytes.
std::string Gbk(const wchar_t* text) {
    char bytes[64] = {};
    WideCharToMultiByte(936, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

TEST(GsQueryUrl, OptionalPhoneFieldsCodedAndKeyed) {
    const std::string host = "127.0.0.1:8080";
    // The key is made in two steps: the MD5 of host and path, without the scheme, is set before
    // the query, and the MD5 of that joined text is the key.
    const std::string base = Md5(host + "/qel427/qel_gsfinstaller.php");
    // An empty field drops its whole parameter. The model arrives as GBK bytes but leaves as
    // percent-coded UTF-8, with its blank as a plus.
    const struct {
        std::string version, model;
        const char* query;
    } cases[] = {
        {"", "", "locale=cn"},
        {"16", "GT-I9300", "locale=cn&sysversion=16&model=GT-I9300"},
        {"", Gbk(L"小米 Note"), "locale=cn&model=%E5%B0%8F%E7%B1%B3+Note"},
        {"19", "", "locale=cn&sysversion=19"},
    };
    for (const auto& c : cases) {
        _tagPhoneInfo phone;
        phone.sysversioncode = c.version;
        phone.model = c.model;
        EXPECT_EQ("http://" + host + "/qel427/qel_gsfinstaller.php?" + c.query + "&key=" + Md5(base + c.query),
                  GsQueryUrlForPhone(host, phone));
    }
}

TEST(GsDownloadTexts, StateWordsPercentAndProgressLine) {
    const struct {
        int state;
        const wchar_t* word;
    } words[] = {{kEngineConnecting, L"正在连接"}, {kEngineDownloading, L"正在下载"}, {kEnginePaused, L"下载暂停"},
                 {kEngineFinished, L"下载完成"},   {kEngineFailed, L"下载失败"},      {1, nullptr},
                 {13, nullptr}};
    for (const auto& w : words) {
        const wchar_t* word = EngineStateWord(w.state);
        // A state without a word gives null, which must not reach the wstring constructor, so both
        // sides turn it into "(none)".
        EXPECT_EQ(w.word ? std::wstring(w.word) : L"(none)", word ? std::wstring(word) : L"(none)") << w.state;
    }
    // The fraction is cut off: 100 / 3 gives 33.
    EXPECT_EQ(33, GsDownloadPercent(1, 3));
    EXPECT_EQ(100, GsDownloadPercent(45600000, 45600000));
    EXPECT_EQ(50, GsDownloadPercent(5000000000ull, 10000000000ull));  // beyond 32 bits
    // A total of zero gives -1 instead of a division by zero.
    EXPECT_EQ(-1, GsDownloadPercent(10, 0));
    // A megabyte is 1000000 bytes here; with 1048576 this would read 11.7M.
    EXPECT_EQ(L"12.3M", GsMegabytes(12300000));
    EXPECT_EQ(L"0.0M", GsMegabytes(0));
    EXPECT_EQ(L"正在下载谷歌服务包...  1.2M/12.3M  (9%)", GsDownloadStateText(L"1.2M", L"12.3M", 9));
}

TEST(GsAgentTexts, CausesPushedPathAndPushCommand) {
    EXPECT_EQ(std::wstring(L"获取root权限失败"), GsFailureCause(-11));
    EXPECT_EQ(std::wstring(L"没有找到文件"), GsFailureCause(-13));
    // Codes without a text of their own give a single blank, not an empty text.
    for (int other : {-12, -14, -999, 2, -1}) EXPECT_EQ(std::wstring(L" "), GsFailureCause(other)) << other;
    // Only the file name survives from the Windows path.
    EXPECT_EQ("mnt/sdcard/tobrelin/market/gsf/gs.zip", GsPushedPackagePath(L"C:\\游戏 助手\\QelDownload\\tool\\gs.zip"));
    EXPECT_EQ(L"C:\\p\\drv\\qel_adb.exe push \"C:\\游戏 助手\\gs.zip\" /mnt/sdcard/tobrelin/market/gsf/",
              GsPushCommand(L"C:\\p\\drv\\qel_adb.exe", L"C:\\游戏 助手\\gs.zip"));
}

}  // namespace
