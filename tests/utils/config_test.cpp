// QelConfig.ini in the per-user folder, qelDownload.ini beside the host
// program, and update configurations.
#include "QelUtils.h"
#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

using namespace qel_test;
using QelDownloadSpace::QelDownSetting;
using QelInstallerSpace::QelBaseSetting;
using QelInstallerSpace::QelMarketSetting;
using QelNetSpace::_UpdateElement;

namespace {

// Checks how the download, base and market settings are read, saved and restored through
// QelConfig.ini, and how the JSON of an update configuration fills an _UpdateElement. The
// ConfigFile tests work on the real per-user file: the fixture deletes it before and after each
// test, so they start without one, and WriteConfig supplies the text to be read. The host
// program's ini file is looked up beside the running program, so that test copies a probe into a
// temporary folder and talks to it as a child process. The UpdateConfig tests need no fixture and
// write their JSON to a TempDir.
std::wstring ConfigPath() {
    return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\QelConfig.ini";
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before ConfigPath, which builds a std::wstring from this pointer; a null
        // there would be undefined behaviour.
        ASSERT_NE(nullptr, QelUtilsBase::GetQelAppDataDirPath());
        DeleteFileW(ConfigPath().c_str());
    }
    void TearDown() override { DeleteFileW(ConfigPath().c_str()); }
    static void WriteConfig(const std::string& text) { ASSERT_TRUE(WriteFileBytes(ConfigPath(), text)); }
};

}  // namespace

TEST_F(ConfigFile, MissingFilesReadAsDefaults) {
    QelDownSetting down{};
    ASSERT_EQ(1, QelUtilsBase::ReadDownConfig(&down));
    EXPECT_EQ(std::wstring(QelUtilsBase::GetQelDownloadPath()), down.SavePath);
    EXPECT_EQ(5, down.MaxDownloadCount);
    EXPECT_EQ(1, down.DownloadTaskAutoLevel);
    EXPECT_EQ(1, down.DownloadCompleteAudio);
    EXPECT_EQ(std::wstring(L"DownloadHistory.xml"), down.DownloadInfo);
    EXPECT_EQ(std::wstring(L"\\xl\\download-complete.wav"), down.DownloadedSound);

    QelBaseSetting base{};
    ASSERT_EQ(1, QelUtilsBase::ReadBaseConfig(&base));
    EXPECT_EQ(0, base.Startup);
    EXPECT_EQ(1, base.CheckAssociate);
    EXPECT_EQ(1, base.OnSdcard);
    EXPECT_EQ(1, base.AssociateFile);
    EXPECT_EQ(1, base.ShowIcon);

    QelMarketSetting market{};
    ASSERT_EQ(1, QelUtilsBase::ReadMarketConfig(&market));
    EXPECT_EQ(std::wstring(L"Market_PCINDEX.apk"), market.Name);
    EXPECT_EQ(0, market.Downloaded);
    EXPECT_EQ(0, market.Installed);
    // All three reads have run by now, so this shows that defaults are handed out without being
    // written to disk.
    EXPECT_FALSE(FileExists(ConfigPath()));
}

TEST_F(ConfigFile, IntegerKeysTakeTheFileUnlessItSaysMinusOne) {
    // A value of -1 is treated like a missing key and gives the default 5. Other negative numbers
    // pass through, as -7 does, and text that is no number reads as 0, not as the default.
    struct Case {
        const char* value;
        int read;
    } cases[] = {{"9", 9}, {"0", 0}, {"-1", 5}, {"abc", 0}, {"-7", -7}};
    for (const Case& c : cases) {
        WriteConfig(std::string("[Download]\r\nMaxDownloadCount=") + c.value + "\r\n");
        QelDownSetting down{};
        EXPECT_EQ(1, QelUtilsBase::ReadDownConfig(&down)) << c.value;
        EXPECT_EQ(c.read, down.MaxDownloadCount) << c.value;
    }
}

TEST_F(ConfigFile, EmptyTextKeysFallBackToDefaults) {
    // A text key that is present with nothing after the equals sign counts as missing. The
    // fallback is per key: DownloadedSound and Installed in the same sections keep the values of
    // the file.
    WriteConfig("[Download]\r\nDownloadInfo=\r\nDownloadedSound=C:\\ding.wav\r\n"
                "[Market]\r\nName=\r\nInstalled=1\r\n");
    QelDownSetting down{};
    ASSERT_EQ(1, QelUtilsBase::ReadDownConfig(&down));
    EXPECT_EQ(std::wstring(L"DownloadHistory.xml"), down.DownloadInfo);
    EXPECT_EQ(std::wstring(L"C:\\ding.wav"), down.DownloadedSound);
    QelMarketSetting market{};
    ASSERT_EQ(1, QelUtilsBase::ReadMarketConfig(&market));
    EXPECT_EQ(std::wstring(L"Market_PCINDEX.apk"), market.Name);
    EXPECT_EQ(1, market.Installed);
}

TEST_F(ConfigFile, OverLongValuesAreCutToTheirFields) {
    // The path is 3 + 400 = 403 characters, of which 259 are kept, leaving room for the
    // terminating null in a field of 260. The 100 characters of DownloadInfo are cut to 63 in the
    // same way. MaxDownloadCount stands between the two and must come through unharmed.
    const std::string longPath = "C:\\" + std::string(400, 'p');
    WriteConfig("[Download]\r\nSavePath=" + longPath + "\r\nMaxDownloadCount=3\r\nDownloadInfo=" +
                std::string(100, 'i') + "\r\n");
    QelDownSetting down;
    // Filled with a pattern instead of zeros, so that a field the reader left unset or a cut text
    // without its terminating null would fail the comparisons below.
    memset(&down, 0x55, sizeof down);
    ASSERT_EQ(1, QelUtilsBase::ReadDownConfig(&down));
    EXPECT_EQ(Wide(longPath.substr(0, 259)), down.SavePath);
    EXPECT_EQ(std::wstring(63, L'i'), down.DownloadInfo);
    EXPECT_EQ(3, down.MaxDownloadCount);
    EXPECT_EQ(1, down.DownloadTaskAutoLevel);
}

TEST_F(ConfigFile, SavedSettingsReadBackAndRestoreIgnoresTheFile) {
    QelDownSetting down{};
    wcscpy(down.SavePath, L"D:\\下载");
    down.MaxDownloadCount = 9;
    down.DownloadTaskAutoLevel = 2;
    down.DownloadCompleteAudio = 0;
    wcscpy(down.DownloadInfo, L"list.xml");
    wcscpy(down.DownloadedSound, L"ding.wav");
    ASSERT_EQ(1, QelUtilsBase::SaveDownConfig(&down));
    // Every value is the opposite of its default (Startup 0, the others 1), so a read that fell
    // back to defaults could not pass as a successful round trip.
    QelBaseSetting base{1, 0, 0, 0, 0};
    ASSERT_EQ(1, QelUtilsBase::SaveBaseConfig(&base));
    QelMarketSetting market{};
    wcscpy(market.Name, L"market.apk");
    market.Downloaded = 1;
    market.Installed = 1;
    ASSERT_EQ(1, QelUtilsBase::SaveMarketConfig(&market));

    const std::string text = ReadFileBytes(ConfigPath());
    EXPECT_NE(std::string::npos, text.find("MaxDownloadCount=9")) << text;
    // The two characters of the folder name take two bytes each behind plain one-byte ASCII. UTF-8
    // would need three bytes for each, and UTF-16 would widen the key as well.
    EXPECT_NE(std::string::npos, text.find("SavePath=D:\\\xCF\xC2\xD4\xD8")) << text;  // code page 936

    QelDownSetting downBack{};
    ASSERT_EQ(1, QelUtilsBase::ReadDownConfig(&downBack));
    // Compares whole records, including the unused part of each text field behind its terminating
    // null. Both records start zeroed by {}, and the reader has to leave that part zero, or equal
    // texts would still compare unequal.
    EXPECT_EQ(0, memcmp(&down, &downBack, sizeof down));
    QelBaseSetting baseBack{};
    ASSERT_EQ(1, QelUtilsBase::ReadBaseConfig(&baseBack));
    EXPECT_EQ(0, memcmp(&base, &baseBack, sizeof base));
    QelMarketSetting marketBack{};
    ASSERT_EQ(1, QelUtilsBase::ReadMarketConfig(&marketBack));
    EXPECT_EQ(0, memcmp(&market, &marketBack, sizeof market));

    // The file still holds the saved values and downBack was just filled from it, so 5 instead of
    // 9 shows that restoring neither reads the file nor keeps what the record held.
    ASSERT_EQ(1, QelUtilsBase::RestoreDownConfig(&downBack));
    EXPECT_EQ(std::wstring(QelUtilsBase::GetQelDownloadPath()), downBack.SavePath);
    EXPECT_EQ(5, downBack.MaxDownloadCount);
    ASSERT_EQ(1, QelUtilsBase::RestoreBaseConfig(&baseBack));
    EXPECT_EQ(0, baseBack.Startup);
    EXPECT_EQ(1, baseBack.ShowIcon);
    ASSERT_EQ(1, QelUtilsBase::RestoreMarketConfig(&marketBack));
    EXPECT_EQ(std::wstring(L"Market_PCINDEX.apk"), marketBack.Name);
    EXPECT_EQ(0, marketBack.Downloaded);
    EXPECT_EQ(0, marketBack.Installed);
}

TEST_F(ConfigFile, NullRecordsGiveZero) {
    EXPECT_EQ(0, QelUtilsBase::ReadDownConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::SaveDownConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::RestoreDownConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::ReadBaseConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::SaveBaseConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::RestoreBaseConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::ReadMarketConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::SaveMarketConfig(nullptr));
    EXPECT_EQ(0, QelUtilsBase::RestoreMarketConfig(nullptr));
    // The refused saves must not leave an empty QelConfig.ini behind either.
    EXPECT_FALSE(FileExists(ConfigPath()));
}

TEST_F(ConfigFile, HostDownloadFolderOverridesTheUserSetting) {
    TempDir host;
    // The probe loads the copy of the library in its own folder, which makes that folder the
    // host's. The per-user QelConfig.ini is still the one this process writes.
    ASSERT_TRUE(CopyFileTo(BesideTest(L"QelUtils_x64.dll"), host / L"QelUtils_x64.dll"));
    ASSERT_TRUE(CopyFileTo(BesideTest(L"config_probe.exe"), host / L"config_probe.exe"));
    const std::wstring hostIni = host / L"qelDownload.ini";
    ASSERT_TRUE(WriteFileBytes(hostIni, "[download]\r\nsavepath=D:\\games\r\n"));
    WriteConfig("[Download]\r\nSavePath=C:\\other\r\nMaxDownloadCount=7\r\n");

    ChildProcess probe;
    ASSERT_TRUE(probe.Start(L"\"" + (host / L"config_probe.exe") + L"\""));
    // The reply is result, SavePath and MaxDownloadCount. Only the path comes from the host file;
    // the count of 7 is still taken from the per-user file.
    EXPECT_EQ("1|D:\\games|7", Ask(probe, "readdown"));

    // The host file is read on every call; the restored default stays the
    // folder it named when the configuration was first used.
    const std::string longPath = "E:\\" + std::string(400, 'q');
    ASSERT_TRUE(WriteFileBytes(hostIni, "[download]\r\nsavepath=" + longPath + "\r\n"));
    EXPECT_EQ("1|" + longPath.substr(0, 259) + "|7", Ask(probe, "readdown"));
    // The count goes back to the default 5 although the per-user file says 7, while the path is
    // D:\games even though the host file now names another folder.
    EXPECT_EQ("1|D:\\games|5", Ask(probe, "restoredown"));

    // With the host file gone the per-user SavePath applies again at the next call, in the same
    // running probe.
    ASSERT_TRUE(DeleteFileW(hostIni.c_str()));
    EXPECT_EQ("1|C:\\other|7", Ask(probe, "readdown"));
    EXPECT_TRUE(probe.WriteLine("quit"));
    EXPECT_EQ(0, probe.Wait());
}

TEST(UpdateConfig, FillsStringMembersOfTheFirstRow) {
    TempDir dir;
    const std::wstring path = dir / L"update.json";
    // Only string members of the first row are copied: the number 4.2 as version and the number 7
    // as path leave their fields alone, as a missing note does. Valid JSON of another shape (no
    // rows, an array as root, rows as an object) still gives 1 with nothing filled in. Only the
    // text that breaks off in the middle gives 0.
    struct Case {
        std::string json;
        int result;
        double version;
        const wchar_t* path;
        const wchar_t* note;
    } cases[] = {
        {R"({"rows":[{"version":"4.2","path":"x","note":"y"},{"version":"9"}]})", 1, 4.2, L"x", L"y"},
        {R"({"rows":[{"version":4.2,"path":"http://h/a.exe","note":"\u4fee\u590d"}]})", 1, -1.0,
         L"http://h/a.exe", L"修复"},
        {R"({"rows":[{"version":"5","path":7}]})", 1, 5.0, L"before", L"before"},
        {R"({"rows":[]})", 1, -1.0, L"before", L"before"},
        {R"([1,2])", 1, -1.0, L"before", L"before"},
        {R"({"rows":{"version":"3"}})", 1, -1.0, L"before", L"before"},
        {R"({"rows":[{"version":)", 0, -1.0, L"before", L"before"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(path, c.json));
        auto element = std::make_unique<_UpdateElement>();
        // Version -1.0 and the text "before" mark the fields as untouched; a case that expects
        // them back says that the reader did not write there.
        element->Version = -1.0;
        wcscpy(element->Path, L"before");
        wcscpy(element->Note, L"before");
        EXPECT_EQ(c.result, QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateVrbConfig,
                                                           element.get(), path.c_str()))
            << c.json;
        EXPECT_DOUBLE_EQ(c.version, element->Version) << c.json;
        EXPECT_EQ(std::wstring(c.path), element->Path) << c.json;
        EXPECT_EQ(std::wstring(c.note), element->Note) << c.json;
    }
}

TEST(UpdateConfig, OverLongTextsAreCutToTheirFields) {
    TempDir dir;
    const std::wstring path = dir / L"update.json";
    ASSERT_TRUE(WriteFileBytes(path, "{\"rows\":[{\"path\":\"" + std::string(600, 'p') +
                                         "\",\"note\":\"" + std::string(3000, 'n') + "\"}]}"));
    auto element = std::make_unique<_UpdateElement>();
    ASSERT_EQ(1, QelUtilsBase::NewReadUpdateConfigValue(QelNetSpace::QelUpdateMarketApp,
                                                        element.get(), path.c_str()));
    // 600 characters are cut to 511 plus the terminating null. The note of 3000 fits its field and
    // comes back whole, so of the two texts only the path is shortened here.
    EXPECT_EQ(std::wstring(511, L'p'), element->Path);
    EXPECT_EQ(std::wstring(3000, L'n'), element->Note);
}

TEST(UpdateConfig, MissingArgumentsAndFilesGiveZero) {
    TempDir dir;
    auto element = std::make_unique<_UpdateElement>();
    const std::wstring missing = dir / L"missing.json";
    EXPECT_EQ(0, QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateVrbConfig, nullptr, missing.c_str()));
    EXPECT_EQ(0, QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateVrbConfig, element.get(), nullptr));
    EXPECT_EQ(0, QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateVrbConfig, element.get(), missing.c_str()));
    // The second entry point has to refuse a null record in the same way as ReadUpdateConfig.
    EXPECT_EQ(0, QelUtilsBase::NewReadUpdateConfigValue(QelNetSpace::QelUpdateVrbConfig, nullptr, missing.c_str()));
}
