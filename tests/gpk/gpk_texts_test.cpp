// The library's readers and writers of texts, on recorded adb outputs:
// push progress, df values, and the phone paths the uninstall may remove.
#include "device/device_output.h"
#include "install/phone_paths.h"
#include "install/push_progress.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace qel_gpk;

namespace {

// A progress text as the main window reads it: code page 936.
std::wstring Shown(const std::string& text) {
    // The first call has no output buffer and returns just the number of wide characters needed.
    // The length is passed explicitly, so no terminator is counted or written, and an empty text
    // yields an empty string.
    const int n = MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

}  // namespace

TEST(PushProgress, ChunksOfAdbPushOutput) {
    struct Case {
        const char* chunk;
        PushChunkKind kind;
        int percent;
    } cases[] = {
        {"1.00;25.50;40.25", kChunkPercent, 40},  // the first piece is no percentage
        {";87.50;100.00", kChunkFileDone, 100},
        {"1250 KB/s (51200 bytes in 0.040s)\r\n", kChunkFinal, 0},
        {";100.00\r\n1250 KB/s (51200 bytes in 0.040s)\r\n", kChunkFinal, 0},
        {"push: a.obb -> /sdcard/a.obb\r\n", kChunkArrow, 0},
        {"* daemon started successfully *\r\n", kChunkSkip, 0},
    };
    for (const Case& c : cases) {
        const PushChunk parsed = ParsePushChunk(c.chunk);
        EXPECT_EQ(c.kind, parsed.kind) << c.chunk;
        // The percentage is compared for kChunkPercent rows alone, so the 100 and the zeros in the
        // other rows are filler. In the first row the last piece wins: 40.25 is cut to 40.
        if (c.kind == kChunkPercent) {
            EXPECT_EQ(c.percent, parsed.percent) << c.chunk;
        }
    }
}

TEST(PushProgress, EstimateWithinTheWholeDataPart) {
    const unsigned long long mib = 1048576;
    PushCounters counters;
    counters.total = 300 * mib;
    counters.done = 100 * mib;
    PushTracker tracker(counters, 50 * mib, 123);
    // Starts as true so that the later EXPECT_FALSE proves OnChunk wrote the flag.
    bool finished = true;
    // Half of the 50M file on top of the 100M already done makes 125M, and 125/300 is 41.67
    // percent, cut to 41. The 123 given to the constructor comes back as the last field.
    EXPECT_EQ(Shown(tracker.OnChunk("x;50.00", finished)), L"正在复制数据包: (125M/300M)|41|123");
    EXPECT_FALSE(finished);
    // The closing speed line counts the file as whole: 100M + 50M = 150M, which is 50 percent of
    // 300M.
    EXPECT_EQ(Shown(tracker.OnChunk("51200 KB/s (52428800 bytes in 1.000s)", finished)),
              L"正在复制数据包: (150M/300M)|50|123");
    EXPECT_TRUE(finished);
    // With 250M done, this file's 50M reaches the total of 300M, so the final line switches from
    // the copy text to the install text at 100 percent.
    counters.done = 250 * mib;
    PushTracker last(counters, 50 * mib, 123);
    EXPECT_EQ(Shown(last.OnChunk("1 KB/s", finished)), L"正在安装...|100|123");
}

TEST(PushProgress, DataPartOfEmptyFilesOnly) {
    PushCounters counters;  // nothing to count against
    PushTracker tracker(counters, 0, 100);
    // A total of zero leaves nothing to divide by, so the text has to show 0B of 0B and 100
    // percent.
    EXPECT_EQ(Shown(tracker.EmptyFileText()), L"正在复制数据包: (0B/0B)|100|100");
    EXPECT_EQ("1K", FormatSizeText(1024));
    EXPECT_EQ("1023B", FormatSizeText(1023));
}

TEST(DfOutput, UnitsOfTheSizeLayout) {
    const std::string df =
        "Filesystem             Size   Used   Free   Blksize\r\n"
        "/data                    3G     1G   1.4G   4096\r\n"
        "/mnt/sdcard              7G     2G    413   32768\r\n";
    // 1.4 * 1073741824 is 1503238553.6, and both sides drop the fraction.
    EXPECT_EQ(static_cast<unsigned long long>(1.4 * 1073741824.0), ParseDfFree(L"/data", df));
    EXPECT_EQ(0ULL, ParseDfFree(L"/sdcard", df));  // no unit letter
    // No row mentions /cache. The answer is 0 here as well, so a caller cannot tell an absent row
    // from a size it could not read.
    EXPECT_EQ(0ULL, ParseDfFree(L"/cache", df));
}

TEST(PhonePaths, DataFolderOfAPackage) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool removable;
    } cases[] = {
        {L"/sdcard/Android/data", L"/sdcard/android/data/com.example.game", true},
        {L"/sdcard/Android/obb/com.example.game/files", L"/sdcard/android/obb/com.example.game/files", true},
        {L"/mnt/sdcard/Android", L"/mnt/sdcard/android/obb/com.example.game", true},
        {L"/sdcard", L"/sdcard/com.example.game", false},
        // Another package's folder that merely begins with the name.
        {L"/sdcard/Android/data/com.example.gamex", L"/sdcard/android/data/com.example.gamex", false},
        {L"/sdcard/Android/data/../../DCIM", L"/sdcard/android/data/../../dcim/com.example.game", false},
    };
    for (const Case& c : cases) {
        // The computed folder goes straight into the removal check, so each row covers both
        // functions. A path that already contains the package name gets nothing appended, even for
        // "com.example.gamex", which is why the check has to compare the whole folder name.
        const std::wstring folder = PackageDataFolder(L"com.example.game", c.path);
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.removable, IsPackageDataFolder(folder, L"com.example.game")) << qel_test::Utf8(folder);
    }
    // A single quote cannot stand inside a single-quoted shell word, so the word is closed, an
    // escaped quote is added, and the word is opened again.
    EXPECT_EQ(L"'it'\\''s'", ShellQuote(L"it's"));
}

namespace {

std::wstring g_question;
// The call-back receives nothing but the question, so the text is kept in a global for the test to
// read. Returning 0 answers no.
int Refuse(const wchar_t* question) {
    g_question = question;
    return 0;
}

}  // namespace

TEST(PhonePaths, AStorageRootIsDeletedOnlyWhenConfirmed) {
    EXPECT_EQ(0, ConfirmDataFolderDelete(L"/mnt/sdcard", Refuse));
    EXPECT_EQ(L"你确定要删除 /mnt/sdcard 目录？", g_question);
    // With no call-back there is nobody to ask, and that counts as a refusal. The trailing slash
    // must not hide that this is still a shared folder.
    EXPECT_EQ(0, ConfirmDataFolderDelete(L"/sdcard/android/", nullptr));
    // A folder below android/data needs no question, so the result is 1 even without a call-back.
    EXPECT_EQ(1, ConfirmDataFolderDelete(L"/sdcard/android/data/com.x", nullptr));
}
