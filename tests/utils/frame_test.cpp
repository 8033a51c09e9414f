// The library frame: random texts, error code, per-user folders, the flag
// shared by every process of one library file, and the log banner.
#include "QelUtils.h"
#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shlobj.h>

using namespace qel_test;

namespace {

const std::string kBanner =
    "\r\n***********************************************\r\n Log ready to begin.\r\n\r\n";
const wchar_t kLogPath[] = L"C:\\QelInstallerUtils.log";

// A folder holding its own copy of the library and the probe program, so the
// processes started from it share that copy's data section and nothing else.
struct ProbeFolder {
    TempDir dir;
    explicit ProbeFolder(bool withMainProgram) {
        EXPECT_TRUE(CopyFileTo(BesideTest(L"QelUtils_x64.dll"), dir / L"QelUtils_x64.dll"));
        EXPECT_TRUE(CopyFileTo(BesideTest(L"utils_probe.exe"), dir / L"utils_probe.exe"));
        if (withMainProgram) {
            EXPECT_TRUE(WriteFileBytes(dir / L"QelPhoneManager.exe", "MZ"));
        }
    }
    bool Start(ChildProcess& probe) { return probe.Start(L"\"" + (dir / L"utils_probe.exe") + L"\""); }
};

}  // namespace

TEST(RandomText, RejectsNullBufferAndZeroCount) {
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    EXPECT_EQ(0, QelUtilsBase::GetRandString(buffer, 0));
    EXPECT_EQ(0, QelUtilsBase::GetRandString(nullptr, 5));
    EXPECT_EQ(std::wstring(L"xxxx"), std::wstring(buffer, 4));
}

TEST(RandomText, WritesLowerCaseLettersAndTerminator) {
    wchar_t buffer[8];
    wmemset(buffer, L'#', 8);
    ASSERT_EQ(1, QelUtilsBase::GetRandString(buffer, 6));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(buffer[i] >= L'a' && buffer[i] <= L'z') << i;
    EXPECT_EQ(L'\0', buffer[6]);
    EXPECT_EQ(L'#', buffer[7]);
}

TEST(RandomText, SameMillisecondGivesSameLetters) {
    // The generator is seeded from the clock's millisecond field on every call.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        SYSTEMTIME before, after;
        wchar_t a[11], b[11];
        GetSystemTime(&before);
        QelUtilsBase::GetRandString(a, 10);
        QelUtilsBase::GetRandString(b, 10);
        GetSystemTime(&after);
        if (before.wMilliseconds != after.wMilliseconds || before.wSecond != after.wSecond) continue;
        EXPECT_EQ(std::wstring(a), std::wstring(b));
        return;
    }
    FAIL() << "never two calls within one millisecond";
}

TEST(ErrorCode, KeptPerProcess) {
    QelUtilsBase::SetErrorCode(7);
    EXPECT_EQ(7u, QelUtilsBase::GetLastErrorCode());
    ProbeFolder folder(false);
    ChildProcess probe;
    ASSERT_TRUE(folder.Start(probe));
    EXPECT_EQ("0", Ask(probe, "errorcode"));
}

TEST(PerUserFolders, CreatedUnderLocalAppDataAndCached) {
    wchar_t base[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, base, CSIDL_LOCAL_APPDATA, FALSE));
    const std::wstring expected = std::wstring(base) + L"\\QelPhoneManager";

    const wchar_t* data = QelUtilsBase::GetQelAppDataDirPath();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(expected, data);
    EXPECT_TRUE(FileExists(expected + L"\\com"));
    EXPECT_EQ(data, QelUtilsBase::GetQelAppDataDirPath());

    const wchar_t* download = QelUtilsBase::GetQelDownloadPath();
    ASSERT_NE(nullptr, download);
    EXPECT_EQ(expected + L"\\Download", download);
    EXPECT_TRUE(FileExists(download));
}

TEST(AttachedTestFlag, SharedByEveryProcessOfOneLibraryFile) {
    ProbeFolder folder(true);
    ChildProcess first, second;
    ASSERT_TRUE(folder.Start(first));
    ASSERT_TRUE(folder.Start(second));

    EXPECT_EQ("0", Ask(first, "attached"));
    EXPECT_EQ(Utf8(folder.dir / L"QelPhoneManager.exe"), Ask(first, "installerpath"));
    EXPECT_EQ("1", Ask(second, "attached"));
    EXPECT_EQ("(null)", Ask(second, "installerpath"));
    EXPECT_EQ("(null)", Ask(first, "installerpath"));

    EXPECT_EQ("ok", Ask(second, "resume"));
    EXPECT_EQ("0", Ask(first, "attached"));
    EXPECT_EQ(Utf8(folder.dir / L"QelPhoneManager.exe"), Ask(first, "installerpath"));
    EXPECT_EQ("ok", Ask(first, "resume"));
}

TEST(AttachedTestFlag, NoMainProgramBesideLibraryLeavesFlagClear) {
    ProbeFolder folder(false);
    ChildProcess probe;
    ASSERT_TRUE(folder.Start(probe));
    EXPECT_EQ("(null)", Ask(probe, "installerpath"));
    EXPECT_EQ("0", Ask(probe, "attached"));
}

TEST(LogBanner, WrittenOnceAndNeverOverAnotherFile) {
    // This process loaded the library at start, in a prefix of its own.
    EXPECT_EQ(kBanner, ReadFileBytes(kLogPath));

    ProbeFolder folder(false);
    {
        ChildProcess probe;
        ASSERT_TRUE(folder.Start(probe));
        EXPECT_EQ(0, probe.Wait());
    }
    EXPECT_EQ(kBanner, ReadFileBytes(kLogPath)) << "a log the library made keeps its bytes";

    const std::string foreign = "somebody else's notes\r\n";
    ASSERT_TRUE(WriteFileBytes(kLogPath, foreign));
    {
        ChildProcess probe;
        ASSERT_TRUE(folder.Start(probe));
        EXPECT_EQ(0, probe.Wait());
    }
    EXPECT_EQ(foreign + kBanner, ReadFileBytes(kLogPath));
}

TEST(Bench, AnsiCodePageIsSimplifiedChinese) {
    // The product's GBK texts and every code-page test rely on this.
    EXPECT_EQ(936u, GetACP());
}

TEST(Bench, ChineseFileNamesWork) {
    // Wine maps file names through the host locale; users' folders are Chinese.
    TempDir dir;
    EXPECT_TRUE(WriteFileBytes(dir / L"游戏存档.txt", "x"));
    EXPECT_EQ("x", ReadFileBytes(dir / L"游戏存档.txt"));
}
