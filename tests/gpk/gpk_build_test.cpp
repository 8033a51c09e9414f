// GPK building through Minizip.dll, read back with the package readers, and
// the failures of each step.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QelGpk.h"
#include "QelUtils.h"
#include "support/test_process.h"
#include "package_fixtures.h"
#include "support/test_files.h"

using QelGpkSpace::QelGpkBuildElement;
using QelGpkSpace::QelGpkInfoElement;
using qel_test::TempDir;
using qel_test::Utf8;

namespace {

#ifdef _WIN64
// The name must fit the bitness of the test program, because FailsWithoutAUsableMinizip loads a
// copy of this file and Windows refuses a DLL of the other kind.
const wchar_t kGpkLibrary[] = L"QelGpk_x64.dll";
#else
const wchar_t kGpkLibrary[] = L"QelGpk.dll";
#endif

std::wstring FixtureApk(const wchar_t* name) {
    return qel_test::BesideTest(std::wstring(L"gpk_fixtures\\") + name + L".apk");
}

// GetIconBuffer serves here as a reader for entries of whatever name, not just icons. The bytes
// are copied before the buffer goes back through FreeIconBuffer, the library's own release call.
std::string Entry(const std::wstring& archive, const wchar_t* name) {
    unsigned char* buffer = nullptr;
    const unsigned size = GetIconBuffer(archive.c_str(), name, &buffer);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    if (buffer) FreeIconBuffer(buffer);
    return bytes;
}

// Only the folder's direct children are listed, subfolders among them. A missing folder and one
// without a match both give an empty set.
std::set<std::wstring> FolderNames(const std::wstring& folder, const wchar_t* pattern = L"*") {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    // Without a match there is no search handle, so FindClose must not be reached.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L"..")) names.insert(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

// The progress callback is a plain function without a context argument, so its counter has to be
// global and is reset before the build that uses it.
int g_progressCalls;
void CountProgress(unsigned long long, unsigned long long) { ++g_progressCalls; }

// Each test starts with a complete, valid request: an APK fixture, a data folder with a subfolder
// and an empty output folder. A test then changes just the part it is about.
class GpkBuild : public testing::Test {
protected:
    void SetUp() override {
        // Zeroing leaves the error text empty and the progress callback null until a test sets
        // one.
        ZeroMemory(&request_, sizeof request_);
        ASSERT_TRUE(CreateDirectoryW((dir_ / L"out").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((dir_ / L"gamedata").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((dir_ / L"gamedata\\sub").c_str(), nullptr));
        ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"gamedata\\sub\\level.bin", std::string(70000, '\x42')));
        // The file name is not ASCII, so reading it back also checks how entry names are encoded.
        ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"gamedata\\存档.txt", "save"));
        Fill(FixtureApk(L"full"), dir_ / L"gamedata", dir_ / L"out\\game.gpk");
    }

    // Only the request's inputs are written; the error text and the progress callback stay as they
    // are. The copy path is set to a fixed value, so a test that needs another must set it
    // afterwards.
    void Fill(const std::wstring& apk, const std::wstring& data, const std::wstring& gpk) {
        wcscpy(request_.apkPath, apk.c_str());
        wcscpy(request_.dataPath, data.c_str());
        wcscpy(request_.copyPath, L"/sdcard/tobrelin/full");
        wcscpy(request_.gpkPath, gpk.c_str());
        wcscpy(request_.userName, L"作者");
        request_.cpuType = 2;
    }

    TempDir dir_;
    QelGpkBuildElement request_;
};

TEST_F(GpkBuild, WritesAGpkThatReadsBack) {
    // A file of the user's beside the output must survive the build.
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"out\\icon.png", "the user's own"));
    // The temporary folder is shared with other programs, so the names starting with "gpk" are
    // compared before and after instead of being expected to be absent.
    const std::set<std::wstring> scratchBefore = FolderNames(TempFolder(), L"gpk*");
    g_progressCalls = 0;
    request_.zipProgress = CountProgress;

    // Success is checked as non-zero, not as 1.
    ASSERT_NE(BuildGpkFile(&request_), 0) << Utf8(request_.errorText);
    EXPECT_GT(g_progressCalls, 0);
    // The exact set shows two things at once: no working file is left beside the package, and the
    // user's icon.png is still there.
    EXPECT_EQ(FolderNames(dir_ / L"out"), (std::set<std::wstring>{L"game.gpk", L"icon.png"}));
    EXPECT_EQ(qel_test::ReadFileBytes(dir_ / L"out\\icon.png"), "the user's own");
    EXPECT_EQ(FolderNames(TempFolder(), L"gpk*"), scratchBefore);

    const std::wstring gpk = dir_ / L"out\\game.gpk";
    QelGpkInfoElement info;
    ZeroMemory(&info, sizeof info);
    ASSERT_EQ(ParseGpkInfo(gpk.c_str(), &info), 1);
    EXPECT_STREQ(info.label, L"演示游戏");
    EXPECT_STREQ(info.updateInfo.packageName, L"com.tobrelin.fixture.full");
    EXPECT_STREQ(info.updateInfo.versionName, L"正式版1.2");
    EXPECT_EQ(info.updateInfo.versionCode, 12);
    EXPECT_STREQ(info.copyPath, L"/sdcard/tobrelin/full");
    EXPECT_EQ(info.minSdkVersion, 8);
    EXPECT_EQ(info.cpuType, 2);
    // The density value is a set of bits: 2 | 4 | 8 is 14.
    EXPECT_EQ(info.screenDensity, 2 | 4 | 8);
    EXPECT_EQ(info.permissionCount, 3);
    // The checksum in the package is that of the source APK, worked out again here from the file
    // itself.
    EXPECT_EQ(info.apkCrc32, QelUtilsBase::CalcFileCrc(request_.apkPath));
    EXPECT_EQ(info.fileSize, qel_test::ReadFileBytes(gpk).size());
    // The record holds memory of the library after a successful parse and must be given back.
    FreeGpkInfo(&info);

    // The icon is taken out of the APK's resource folder and stored at the top level of the
    // package under a fixed name.
    EXPECT_EQ(Entry(gpk, L"icon.png"), Entry(request_.apkPath, L"res/drawable/icon.png"));
    EXPECT_EQ(Entry(gpk, L"application.apk"), qel_test::ReadFileBytes(request_.apkPath));
    // The data folder's own name leads its entries.
    EXPECT_EQ(Entry(gpk, L"gamedata/sub/level.bin"), std::string(70000, '\x42'));
    EXPECT_EQ(Entry(gpk, L"gamedata/存档.txt"), "save");
}

// The data path may name a single file instead of a folder. It then becomes a top-level entry with
// no folder name before it.
TEST_F(GpkBuild, ADataFileIsPackedUnderItsOwnName) {
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"main.obb", "obb bytes"));
    wcscpy(request_.dataPath, (dir_ / L"main.obb").c_str());
    ASSERT_NE(BuildGpkFile(&request_), 0) << Utf8(request_.errorText);
    EXPECT_EQ(Entry(request_.gpkPath, L"main.obb"), "obb bytes");
    // The entry is really spelled this way; the readers depend on the name, so it must not be
    // corrected here alone.
    EXPECT_FALSE(Entry(request_.gpkPath, L"mainifest.dat").empty());
}

// The rows fail at successive steps: checking the request, reading the APK, taking out the icon,
// adding the icon and adding the data. Each must leave its own text and no package.
TEST_F(GpkBuild, EachFailingStepNamesItself) {
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"broken.apk", "not a zip"));
    struct Case {
        const char* what;
        std::wstring apk, data, gpk, copy;
        const wchar_t* error;
    } cases[] = {
        {"no copy path", FixtureApk(L"full"), dir_ / L"gamedata", dir_ / L"out\\a.gpk", L"",
         L"填写信息不完整！！请重试"},
        {"unreadable APK", dir_ / L"broken.apk", dir_ / L"gamedata", dir_ / L"out\\b.gpk", L"/sdcard/x",
         L"解释Apk资源失败！请检查Apk的完整性"},
        {"APK without an icon", FixtureApk(L"activity_label"), dir_ / L"gamedata", dir_ / L"out\\c.gpk",
         L"/sdcard/x", L"解压图标失败！！"},
        {"output folder missing", FixtureApk(L"full"), dir_ / L"gamedata", dir_ / L"nowhere\\d.gpk", L"/sdcard/x",
         L"添加图标失败！！"},
        {"data missing", FixtureApk(L"full"), dir_ / L"no_data", dir_ / L"out\\e.gpk", L"/sdcard/x",
         L"添加数据文件失败！！"},
    };
    for (const Case& c : cases) {
        Fill(c.apk, c.data, c.gpk);
        // Fill has just put the usual copy path in, so the row's own, empty in the first row, has
        // to come after it.
        wcscpy(request_.copyPath, c.copy.c_str());
        // Without this, the text of the previous row could stand in for one that was not written.
        request_.errorText[0] = L'\0';
        EXPECT_EQ(BuildGpkFile(&request_), 0) << c.what;
        EXPECT_STREQ(request_.errorText, c.error) << c.what;
        // No half-built package is left behind.
        EXPECT_FALSE(qel_test::FileExists(c.gpk)) << c.what;
    }
    // This looks at the whole output folder after all rows, so working files under other names
    // would show up too.
    EXPECT_TRUE(FolderNames(dir_ / L"out").empty());
    EXPECT_EQ(BuildGpkFile(nullptr), 0);
}

// A copy of the library in a folder of its own, beside which Minizip.dll is
// missing or binds nothing.
TEST_F(GpkBuild, FailsWithoutAUsableMinizip) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // In the first round there is no Minizip.dll beside the copy. In the second, version.dll takes
    // its name: it loads, but has none of the functions that the library looks up. Both must end
    // with the same text.
    for (bool standIn : {false, true}) {
        TempDir lib;
        ASSERT_TRUE(qel_test::CopyFileTo(qel_test::BesideTest(kGpkLibrary), lib / kGpkLibrary));
        if (standIn) {
            ASSERT_TRUE(qel_test::CopyFileTo(std::wstring(system) + L"\\version.dll", lib / L"Minizip.dll"));
        }
        // The full path makes Windows load the copy as a module of its own, next to the library
        // that the test program already uses.
        HMODULE copy = LoadLibraryW((lib / kGpkLibrary).c_str());
        ASSERT_NE(copy, nullptr);
        auto build = reinterpret_cast<int(__cdecl*)(QelGpkBuildElement*)>(
            reinterpret_cast<void*>(GetProcAddress(copy, "BuildGpkFile")));
        ASSERT_NE(build, nullptr);
        // The request is the valid one from SetUp, so only the missing Minizip can make this build
        // fail.
        EXPECT_EQ(build(&request_), 0);
        EXPECT_STREQ(request_.errorText, L"加载Minizip.dll失败！！请联系技术人员");
        EXPECT_FALSE(qel_test::FileExists(request_.gpkPath));
        // A loaded DLL cannot be deleted, so the copy is released before its temporary folder goes
        // at the end of the round.
        FreeLibrary(copy);
    }
}

TEST(PackageReaders, NullArgumentsAndPlainWrappers) {
    QelGpkInfoElement info;
    ZeroMemory(&info, sizeof info);
    // The 77 is a marker: the readers must refuse a null path before they touch the record.
    info.fileSize = 77;
    EXPECT_EQ(ParseGpkInfo(nullptr, &info), 0);
    EXPECT_EQ(ParseXpkInfo(nullptr, &info), 0);
    EXPECT_EQ(ParseGsvInfo(nullptr, &info), 0);
    EXPECT_EQ(info.fileSize, 77u);
    EXPECT_EQ(GetIconBuffer(L"C:\\nowhere.apk", L"icon.png", nullptr), 0u);
}

// The manifest readers are the utility library's; the wrappers add the
// size of the package file.
TEST(PackageReaders, XpkAndSavePackagesGetTheirFileSize) {
    TempDir dir;
    const std::wstring xpk = dir / L"game.xpk";
    ASSERT_TRUE(qel_fixture::WriteZip(
        xpk, qel_fixture::XpkEntries("<xpk><data><destination>/sdcard/xpk</destination></data>"
                                     "<apkinfo size=\"5\"><package>com.tobrelin.xpk</package></apkinfo></xpk>")));
    QelGpkInfoElement info;
    ZeroMemory(&info, sizeof info);
    ASSERT_EQ(ParseXpkInfo(xpk.c_str(), &info), 1);
    EXPECT_STREQ(info.copyPath, L"/sdcard/xpk");
    EXPECT_STREQ(info.updateInfo.packageName, L"com.tobrelin.xpk");
    // The manifest says size="5", but the size reported is that of the package file.
    EXPECT_EQ(info.fileSize, qel_test::ReadFileBytes(xpk).size());
    FreeXpkInfo(&info);

    // A save package is named with the database file it writes into the
    // host's "temp" folder; the size is the package's own.
    const std::wstring gsv = dir / L"save.gsv";
    ASSERT_TRUE(qel_fixture::WriteZip(gsv, qel_fixture::GsvEntries("SQLite format 3 stand-in")));
    const std::wstring hostTemp = qel_test::BesideTest(L"temp");
    // The result is ignored because the folder may already exist.
    CreateDirectoryW(hostTemp.c_str(), nullptr);
    const std::wstring database = L"gpk_build_test_save.db";
    ZeroMemory(&info, sizeof info);
    // The argument joins two things: the package's path and, after a last backslash, the name for
    // the database, as in "save.gsv\gpk_build_test_save.db".
    ASSERT_NE(ParseGsvInfo((gsv + L"\\" + database).c_str(), &info), 0);
    EXPECT_EQ(info.fileSize, qel_test::ReadFileBytes(gsv).size());
    EXPECT_EQ(qel_test::ReadFileBytes(hostTemp + L"\\" + database), "SQLite format 3 stand-in");
    // The database was written beside the test program, outside the temporary folder, so it has to
    // be deleted here.
    DeleteFileW((hostTemp + L"\\" + database).c_str());
}

}  // namespace
