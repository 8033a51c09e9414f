// Unpacking packages: sizes, the GPK unpack with its progress, notices and
// failures, reuse of an earlier unpack, damaged and hostile archives, the
// plain extractions and the data-folder copy.
#include "QelUtils.h"
#include "support/test_process.h"
#include "main_window_double.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qel_fixture;
using namespace qel_test;

namespace {

// Builds small archives in temporary folders, runs the library's unpack, extraction and copy
// functions on them, and checks return values, control-block fields, files on disk and window
// notices. For the package unpack, an Unpack object joins a zeroed control block to a Progress
// recorder: Run measures the package and then unpacks it, and the library calls Progress::Record.
// The call-back is a plain function pointer, so Record finds its recorder through the static
// Progress::current. That pointer allows one live Unpack at a time, which is why several runs in
// one test sit in blocks of their own.
const std::wstring kIntegrityText = L"解压文件失败，请检查文件完整性！";

// What the unpack reports through the control block's call-back, with the
// notices posted to the main window since the previous entry.
struct Progress {
    // Set by the Unpack constructor and cleared by its destructor. A second Unpack alive at the
    // same time would take over the call-backs and leave null behind, which Record dereferences.
    static Progress* current;
    // Stays null unless a test sets it; noticeCounts and noticeText are then left empty.
    MainWindowDouble* window = nullptr;
    std::vector<std::wstring> texts;
    // The call-back comes before its entry is written, so element i counts the blocks of entry i -
    // 1. Notices of the last entry are still in the window after the run and must be taken there.
    std::vector<int> noticeCounts;
    std::string noticeText;
    bool stopOnFirst = false;

    static void Record(const wchar_t* text, int value) {
        EXPECT_EQ(1, value);
        current->texts.push_back(text);
        if (current->window) current->noticeCounts.push_back(current->window->TakeNotices(current->noticeText));
        // Comes after the recording, so an unpack stopped from inside its own call-back still
        // shows one text.
        if (current->stopOnFirst) QelUtilsGpk::UnzipCleanup();
    }
};
Progress* Progress::current = nullptr;

// Must not be copied or moved while in use, because the static pointer holds the address of its
// progress member. Tests set cancelEvent, window or stopOnFirst between construction and Run.
struct Unpack {
    QelGpkSpace::QelUnZipGpkElement element = {};
    Progress progress;
    Unpack() {
        Progress::current = &progress;
        element.progressProc = &Progress::Record;
    }
    ~Unpack() { Progress::current = nullptr; }
    int Run(const std::wstring& gpk, const std::wstring& folder) {
        // Measured first because the notices give percentages of the measured total. The returned
        // text is dropped: for an unreadable package the result of the unpack decides the test.
        QelUtilsGpk::GetGpkDataPackageSize(gpk.c_str(), &element);
        return QelUtilsGpk::UnZipGpkAllFile(gpk.c_str(), folder.c_str(), &element);
    }
};

// Two files and two folders. GpkEntries adds three file entries of its own, so a package made from
// this has 7 entries, 5 of them files. Both files fit into one block of 16384 bytes, and the inner
// icon.png shares its name with the icon at the top of the package.
std::vector<ZipEntry> SampleData() {
    return {Folder("com.tobrelin.demo/"), File("com.tobrelin.demo/main.obb", std::string(5000, 'm')),
            File("com.tobrelin.demo/icon.png", "inner icon"), Folder("com.tobrelin.demo/empty/")};
}

}  // namespace

// One control block serves all the calls, so each successful call must replace the sizes of the
// one before: dataSize goes from 0 to 3147776.
TEST(PackageSize, DataPartExcludesTheFixedEntries) {
    TempDir dir;
    ASSERT_TRUE(WriteZip(dir / L"fixed.gpk", GpkEntries("{}", {File("md5.dat", "0123")})));
    ASSERT_TRUE(WriteZip(dir / L"data.gpk", GpkEntries("{}", {File("d/x.bin", std::string(3 << 20, 'x')),
                                                               File("d/icon.png", std::string(2048, 'i'))})));
    QelGpkSpace::QelUnZipGpkElement element = {};
    // md5.dat has bytes but counts as a fixed entry, so the data part is empty and yet gives a
    // text, unlike the failures below, which give an empty string.
    EXPECT_EQ(L"0.00B", QelUtilsGpk::GetGpkDataPackageSize((dir / L"fixed.gpk").c_str(), &element));
    EXPECT_EQ(0u, element.dataSize);
    EXPECT_GT(element.totalSize, 4u);
    // 3 * 1048576 + 2048 = 3147776 bytes are 3.002 units of 1048576, shown with two decimals as
    // 3.00M.
    EXPECT_EQ(L"3.00M", QelUtilsGpk::GetGpkDataPackageSize((dir / L"data.gpk").c_str(), &element));
    EXPECT_EQ((3u << 20) + 2048u, element.dataSize) << "an icon.png inside the data folder is data";

    EXPECT_EQ(L"", QelUtilsGpk::GetGpkDataPackageSize((dir / L"missing.gpk").c_str(), &element));
    EXPECT_EQ(16, element.errorCode);
    EXPECT_EQ(kIntegrityText, element.errorText);
    // Without a control block even a good package gives the empty string.
    EXPECT_EQ(L"", QelUtilsGpk::GetGpkDataPackageSize((dir / L"data.gpk").c_str(), nullptr));
}

TEST(GpkUnpack, EveryEntryWithProgressAndNotices) {
    TempDir dir;
    MainWindowDouble window;
    const std::wstring gpk = dir / L"game.gpk";
    ASSERT_TRUE(WriteZip(gpk, GpkEntries("{}", SampleData())));
    // Neither games nor the folder below it exists yet, so the unpack has to make both levels.
    const std::wstring folder = dir / L"games\\~com.tobrelin.demo";
    // The task number is state of the library, not of the control block; it comes back as the last
    // field of each notice, after the text and the percentage.
    QelUtilsGpk::SetRunningTaskID(123);
    Unpack unpack;
    unpack.progress.window = &window;

    ASSERT_EQ(1, unpack.Run(gpk, folder));
    // Folders are not counted here: 7 entries less 2 folders. The call-back below does run for
    // folders, hence 7 texts.
    EXPECT_EQ(5, unpack.element.filesDone);
    EXPECT_EQ(0, unpack.element.errorCode);
    EXPECT_EQ(std::string(5000, 'm'), ReadFileBytes(folder + L"\\com.tobrelin.demo\\main.obb"));
    EXPECT_TRUE(FileExists(folder + L"\\com.tobrelin.demo\\empty"));
    ASSERT_EQ(7u, unpack.progress.texts.size());
    EXPECT_EQ(L"正在解压数据包文件(1/7)", unpack.progress.texts[0]);
    EXPECT_EQ(L"正在解压数据包文件(7/7)", unpack.progress.texts[6]);
    // One notice per written block of up to 16384 bytes; folders write none.
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 0, 1, 1}), unpack.progress.noticeCounts);
    // The counts above start with 0 because nothing is written before the first call-back. The
    // fifth is 0 because the fourth entry is a folder. The seventh takes the notice of the inner
    // icon.png, the last bytes of the package, so its percentage is 100.
    EXPECT_EQ(Gbk("正在解压数据包...") + "|100|123", unpack.progress.noticeText);
    std::string last;
    // The seventh entry is a folder, so nothing was posted after the last call-back.
    EXPECT_EQ(0, window.TakeNotices(last));
}

// The archive has no fixed entries, so the total is simply 5000 + 40000 = 45000 bytes and the
// percentages can be worked out by hand.
TEST(GpkUnpack, NoticePercentOfMeasuredTotal) {
    TempDir dir;
    MainWindowDouble window;
    const std::wstring gpk = dir / L"p.gpk";
    ASSERT_TRUE(WriteZip(gpk, {File("a.bin", std::string(5000, 'a')), File("b.bin", std::string(40000, 'b'))}));
    QelUtilsGpk::SetRunningTaskID(7);
    Unpack unpack;
    unpack.progress.window = &window;
    ASSERT_EQ(1, unpack.Run(gpk, dir / L"out"));
    EXPECT_EQ((std::vector<int>{0, 1}), unpack.progress.noticeCounts);
    // The 5000 bytes of a.bin count as one whole block: 16384 * 100 / 45000 is 36.4, shown as 36.
    // Counting the real bytes would give 11.
    EXPECT_EQ(Gbk("正在解压数据包...") + "|36|7", unpack.progress.noticeText) << "16384 of 45000 bytes";
    std::string last;
    // b.bin is written as 16384 + 16384 + 7232 bytes after the second and last call-back, so its
    // three notices are still waiting.
    EXPECT_EQ(3, window.TakeNotices(last)) << "a short last block counts a whole block";
    // Four whole blocks are 65536 bytes, more than the total of 45000, so the percentage has to be
    // capped at 100.
    EXPECT_EQ(Gbk("正在解压数据包...") + "|100|7", last);
}

// Blocks are written in pieces of several: sizes on either side of a block,
// a piece and the raw read size must all come out whole, stored or deflated.
TEST(GpkUnpack, EntriesAroundBlockAndPieceBoundaries) {
    TempDir dir;
    MainWindowDouble window;
    // A piece is 262144 bytes. The largest size below, 540679, needs two full pieces, one more
    // block and 7 bytes, so it passes through each kind of remainder.
    const size_t kBlock = 16384, kPiece = 16 * kBlock;
    const size_t sizes[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece,
                            2 * kPiece + kBlock + 7};
    std::vector<ZipEntry> entries;
    unsigned seed = 1;
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        // A fixed generator gives the same bytes in each run, and unsigned overflow wraps by
        // definition. The seed runs on from file to file, so contents differ and a swapped,
        // repeated or lost block shows up, which a constant fill would hide.
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        entries.push_back(File("d/" + std::to_string(size) + ".bin", bytes));
        // The same bytes go in twice, deflated under d/ and stored under s/, so both ways of
        // reading meet each size.
        entries.push_back(ZipEntry{"s/" + std::to_string(size) + ".bin", bytes, ZipEntry::kStored});
    }
    const std::wstring gpk = dir / L"g.gpk";
    ASSERT_TRUE(WriteZip(gpk, entries));
    Unpack unpack;
    unpack.progress.window = &window;
    ASSERT_EQ(1, unpack.Run(gpk, dir / L"out"));
    EXPECT_EQ(static_cast<int>(entries.size()), unpack.element.filesDone);
    for (const ZipEntry& entry : entries) {
        std::wstring name(entry.name.begin(), entry.name.end());
        // Entry names use forward slashes while the expected path is a Windows one. Widening the
        // name character by character works because these names are plain ASCII.
        std::replace(name.begin(), name.end(), L'/', L'\\');
        EXPECT_EQ(entry.bytes, ReadFileBytes(dir / (L"out\\" + name))) << entry.name;
    }
}

// Four runs into one folder: a fresh unpack, an untouched one that is reused, one with a changed
// file and one with a file missing. Each run depends on what the one before left there.
TEST(GpkUnpack, ReusesOnlyAMatchingEarlierUnpack) {
    TempDir dir;
    const std::wstring gpk = dir / L"g.gpk";
    const std::wstring folder = dir / L"~g";
    ASSERT_TRUE(WriteZip(gpk, GpkEntries("{}", {File("d/a.bin", "version two")})));
    {
        Unpack first;
        ASSERT_EQ(1, first.Run(gpk, folder));
    }
    {
        Unpack again;
        ASSERT_EQ(1, again.Run(gpk, folder));
        EXPECT_TRUE(again.progress.texts.empty()) << "nothing extracted";
        // The count is filled in even when nothing is extracted, so callers get the same 4 as
        // after a real unpack.
        EXPECT_EQ(4, again.element.filesDone);
    }
    // Another version of the package left the same number of files.
    ASSERT_TRUE(WriteFileBytes(folder + L"\\d\\a.bin", "version one, longer"));
    {
        Unpack stale;
        ASSERT_EQ(1, stale.Run(gpk, folder));
        // The stale file has 19 bytes where the package has 11, with the file count unchanged, so
        // counting files is not enough to allow reuse. All four entries are then extracted again,
        // not just the changed one.
        EXPECT_EQ(4u, stale.progress.texts.size());
        EXPECT_EQ("version two", ReadFileBytes(folder + L"\\d\\a.bin"));
    }
    // One missing file also leads to a full unpack with four texts.
    ASSERT_TRUE(DeleteFileW((folder + L"\\icon.png").c_str()));
    {
        Unpack missing;
        ASSERT_EQ(1, missing.Run(gpk, folder));
        EXPECT_EQ(4u, missing.progress.texts.size());
        EXPECT_TRUE(FileExists(folder + L"\\icon.png"));
    }
}

TEST(GpkUnpack, FailuresGiveCodeTextAndNoFolder) {
    TempDir dir;
    const std::wstring gpk = dir / L"g.gpk";
    ASSERT_TRUE(WriteZip(gpk, GpkEntries("{}", SampleData())));
    // Manual-reset and already signalled: the unpack finds the cancel request at its first look,
    // and looking does not use the signal up.
    HANDLE cancel = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    {
        Unpack unpack;
        unpack.element.cancelEvent = cancel;
        EXPECT_EQ(0, unpack.Run(gpk, dir / L"cancelled"));
        EXPECT_EQ(16, unpack.element.errorCode);
        EXPECT_EQ(kIntegrityText, unpack.element.errorText);
        EXPECT_FALSE(FileExists(dir / L"cancelled"));
    }
    // Closed after the block, when the control block that holds the handle is gone.
    CloseHandle(cancel);
    {
        Unpack unpack;
        unpack.progress.stopOnFirst = true;
        EXPECT_EQ(0, unpack.Run(gpk, dir / L"stopped"));
        EXPECT_EQ(1u, unpack.progress.texts.size()) << "a running unpack stops";
        // A stop and a cancel both end with code 16, the code also used for damaged packages, so
        // the code alone does not tell them apart.
        EXPECT_EQ(16, unpack.element.errorCode);
        EXPECT_FALSE(FileExists(dir / L"stopped"));
    }
    {
        Unpack unpack;
        // A relative path names no drive whose free space could be asked for, which gives code 15
        // instead of 16.
        EXPECT_EQ(0, unpack.Run(gpk, L"relative\\folder"));
        EXPECT_EQ(15, unpack.element.errorCode);
        EXPECT_EQ(std::wstring(L"解压文件失败，无法获取电脑磁盘空间！"), unpack.element.errorText);
    }
    {
        Unpack unpack;
        // With the separator the folder path has 241 characters, which is below MAX_PATH (260),
        // but com.tobrelin.demo\main.obb below it would reach 268. The subtraction is unsigned, so
        // the temporary folder's own path must be shorter than 240 characters. The code is 16
        // again; the text names the reason.
        const std::wstring deep = dir / std::wstring(240 - dir.Path().size(), L'x');
        EXPECT_EQ(0, unpack.Run(gpk, deep));
        EXPECT_EQ(16, unpack.element.errorCode);
        EXPECT_EQ(std::wstring(L"当前文件夹路径太长，请将安装包复制到其他路径再安装"), unpack.element.errorText);
        EXPECT_FALSE(FileExists(deep));
    }
    QelUtilsGpk::UnzipCleanup();  // nothing runs: no effect
}

TEST(GpkUnpack, DamagedAndHostileArchivesStayInTheirFolder) {
    // Where a.txt comes first, a good entry stands before the bad one, so the checks also cover
    // removing what was already extracted. Declared gives an entry a size that differs from its
    // data, such as 1048576 zero bytes announced as 1000.
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        bool truncated;
    } cases[] = {
        {"bad checksum", {File("a.txt", "a"), BadCrc("b.bin", "checked bytes")}, false},
        {"bad data", {File("a.txt", "a"), BadData("b.bin")}, false},
        {"cut short", {File("a.txt", "a"), File("b.bin", std::string(9000, 'b'))}, true},
        {"parent folder", {File("a.txt", "a"), File("../evil.txt", "x")}, false},
        {"parent folder inside", {File("d/../../evil.txt", "x")}, false},
        {"backslash parent", {File("..\\evil.txt", "x")}, false},
        {"drive letter", {File("C:evil.txt", "x")}, false},
        {"leading slash", {File("/evil.txt", "x")}, false},
        {"leading backslash", {File("\\evil.txt", "x")}, false},
        // Windows drops trailing dots and blanks: such parts once made
        // folders that no clean-up could remove.
        {"dots and blanks", {File("a.txt", "a"), File("a/... /. ./x", "x")}, false},
        {"dot part", {File("a.txt", "a"), File("./x", "x")}, false},
        {"three dots", {File("a.txt", "a"), Folder("a/.../")}, false},
        {"blank part", {File("a.txt", "a"), File("a/ /x", "x")}, false},
        {"inflates past its declared size", {File("a.txt", "a"), Declared("z.bin", std::string(1 << 20, '\0'), 1000)},
         false},
        {"ends before its declared size", {File("a.txt", "a"), Declared("s.bin", "short", 10)}, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a file left by one archive cannot fail or hide another.
        TempDir dir;
        const std::wstring gpk = dir / L"bad.gpk";
        ASSERT_TRUE(c.truncated ? WriteTruncatedZip(gpk, c.entries) : WriteZip(gpk, c.entries)) << c.what;
        Unpack unpack;
        const std::wstring folder = dir / L"sub\\~bad";
        EXPECT_EQ(0, unpack.Run(gpk, folder)) << c.what;
        EXPECT_EQ(16, unpack.element.errorCode) << c.what;
        EXPECT_EQ(kIntegrityText, unpack.element.errorText) << c.what;
        EXPECT_FALSE(FileExists(folder)) << c.what;
        EXPECT_FALSE(FileExists(dir / L"evil.txt")) << c.what;
        // From sub\~bad a single parent step ends in sub, so this is where ../evil.txt would land.
        EXPECT_FALSE(FileExists(dir / L"sub\\evil.txt")) << c.what;
        // A leading slash means the root of the current drive. A file of this name already on the
        // machine would fail the test too.
        EXPECT_FALSE(FileExists(L"C:\\evil.txt")) << c.what;
        // The plain extraction must refuse the same archives. It takes the destination first and
        // the archive second, the reverse of UnZipGpkAllFile. From the folder all, one parent step
        // ends in the temporary folder itself, hence the repeated check below.
        EXPECT_EQ(0, QelUtilsBase::UnZipAllFile((dir / L"all").c_str(), gpk.c_str(), L"", 0)) << c.what;
        EXPECT_FALSE(FileExists(dir / L"evil.txt")) << c.what;
    }
}

// The damaged entry is the last of four, so three good files precede it and have to be removed
// again.
TEST(GpkUnpack, FailedUnpackRemovesOnlyWhatItMade) {
    TempDir dir;
    const std::wstring gpk = dir / L"g.gpk";
    ASSERT_TRUE(WriteZip(gpk, {File("a/b.txt", "b"), File("k.txt", "new"), File("c.txt", "c"),
                               BadCrc("z.bin", "checked bytes")}));
    const std::wstring folder = dir / L"pre";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + L"\\mine.txt", "user file"));
    // The archive also has a folder a. It existed before, so the clean-up may take out b.txt but
    // not the folder, nor the user's file next to it.
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\a").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + L"\\a\\other.txt", "user file"));
    {
        Unpack unpack;
        EXPECT_EQ(0, unpack.Run(gpk, folder));
        EXPECT_EQ(16, unpack.element.errorCode);
    }
    EXPECT_EQ("user file", ReadFileBytes(folder + L"\\mine.txt"));
    EXPECT_EQ("user file", ReadFileBytes(folder + L"\\a\\other.txt"));
    EXPECT_FALSE(FileExists(folder + L"\\a\\b.txt"));
    EXPECT_FALSE(FileExists(folder + L"\\k.txt"));
    EXPECT_FALSE(FileExists(folder + L"\\c.txt"));
    // The entry with the bad checksum must not stay behind either.
    EXPECT_FALSE(FileExists(folder + L"\\z.bin"));

    // Folders the unpack made above the destination go too; the ones it
    // found stay.
    const std::wstring deep = dir / L"new1\\new2\\~g";
    {
        Unpack unpack;
        EXPECT_EQ(0, unpack.Run(gpk, deep));
    }
    // new1, new2 and ~g were all made by this run, so removing the destination alone would leave
    // two empty folders.
    EXPECT_FALSE(FileExists(dir / L"new1"));
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_EQ(0, QelUtilsBase::UnZipAllFile((dir / L"all").c_str(), gpk.c_str(), L"", 0));
    EXPECT_FALSE(FileExists(dir / L"all"));
}

TEST(GpkUnpack, EntryLargerThanTheFreeSpaceIsNotWritten) {
    TempDir dir;
    const unsigned long long freeBytes = QelUtilsBase::GetCurrentDiskFreeSpace(dir.Path().c_str());
    // A zero would mean the query gave nothing to work with, and the size computed from it would
    // not test the limit.
    ASSERT_GT(freeBytes, 0u);
    const std::wstring gpk = dir / L"g.gpk";
    // Far beyond the free space, which other programs change meanwhile.
    const unsigned long long declared = freeBytes + (1ull << 40);
    // big.bin really holds 65536 bytes; the refusal has to come from its declared size, one
    // tebibyte above the free space.
    ASSERT_TRUE(WriteZip(gpk, {File("a.txt", "a"), Declared("big.bin", std::string(1 << 16, '\0'), declared)}));
    Unpack unpack;
    EXPECT_EQ(0, unpack.Run(gpk, dir / L"out"));
    EXPECT_EQ(15, unpack.element.errorCode);
    EXPECT_EQ(std::wstring(L"电脑磁盘空间不足，请删除无用的文件重试"), unpack.element.errorText);
    // The second text shows that the space is checked entry by entry, after the call-back: a.txt
    // had its turn before big.bin was refused, and is removed again.
    EXPECT_EQ(2u, unpack.progress.texts.size());
    EXPECT_FALSE(FileExists(dir / L"out"));
}

TEST(PlainExtraction, AllEntriesAndOneEntry) {
    TempDir dir;
    MainWindowDouble window;
    const std::wstring archive = dir / L"a.zip";
    ASSERT_TRUE(WriteZip(archive, {File("x/One.txt", "one"), File("empty.txt", ""), Folder("f/")}));
    ASSERT_EQ(1, QelUtilsBase::UnZipAllFile((dir / L"all").c_str(), archive.c_str(), L"label", 3));
    EXPECT_EQ("one", ReadFileBytes(dir / L"all\\x\\One.txt"));
    EXPECT_TRUE(FileExists(dir / L"all\\empty.txt"));
    EXPECT_TRUE(FileExists(dir / L"all\\f"));

    // The entry name matches regardless of case, and the missing folders new\deep are made. Here
    // the archive is the first argument, unlike in UnZipAllFile.
    EXPECT_EQ(1, QelUtilsBase::UnZipOneFile(archive.c_str(), L"X/ONE.TXT", (dir / L"new\\deep\\copy.txt").c_str()));
    EXPECT_EQ("one", ReadFileBytes(dir / L"new\\deep\\copy.txt"));
    // An empty entry counts as a failure when asked for singly and leaves no file, although the
    // full extraction above does create empty.txt.
    EXPECT_EQ(0, QelUtilsBase::UnZipOneFile(archive.c_str(), L"empty.txt", (dir / L"e.txt").c_str()));
    EXPECT_EQ(0, QelUtilsBase::UnZipOneFile(archive.c_str(), L"absent", (dir / L"e.txt").c_str()));
    EXPECT_FALSE(FileExists(dir / L"e.txt"));
    std::string notice;
    EXPECT_EQ(2, window.TakeNotices(notice)) << "one block each for the two extractions with bytes";
    EXPECT_EQ("text", QelUtilsBase::SetUnZipDataPckageSize("text", 5));

    // An entry that inflates past its declared size leaves no file.
    const std::wstring bomb = dir / L"bomb.zip";
    ASSERT_TRUE(WriteZip(bomb, {Declared("z.bin", std::string(1 << 20, '\0'), 1000)}));
    EXPECT_EQ(0, QelUtilsBase::UnZipOneFile(bomb.c_str(), L"z.bin", (dir / L"z.bin").c_str()));
    EXPECT_FALSE(FileExists(dir / L"z.bin"));
}

namespace {

// Global because the copy call-back carries no context. It keeps growing across copies and tests,
// so it is cleared before each use.
std::vector<std::wstring> g_copyTexts;
// Text and value are joined, as in "复制数据包(1/3)/1", so one comparison checks both.
void RecordCopy(const wchar_t* text, int value) { g_copyTexts.push_back(std::wstring(text) + L"/" + std::to_wstring(value)); }

// Makes three files on two levels and an empty folder. The result for the parent is ignored
// because one test passes a folder that already exists. A failed ASSERT leaves this helper but not
// the calling test.
void MakeDataFolder(const std::wstring& parent, const std::wstring& root) {
    CreateDirectoryW(parent.c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\empty").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(root + L"\\a.obb", "a"));
    ASSERT_TRUE(WriteFileBytes(root + L"\\sub\\b.obb", "b"));
    ASSERT_TRUE(WriteFileBytes(root + L"\\sub\\c.obb", "c"));
}

}  // namespace

TEST(DataCopy, CountsFilesAndReportsEachCopy) {
    TempDir dir;
    MakeDataFolder(dir / L"unpacked", dir / L"unpacked\\com.game");
    // Files in sub are counted too, while the folders themselves, including the empty one, add
    // nothing.
    EXPECT_EQ(3, QelUtilsGpk::GetDataPacketFileCount((dir / L"unpacked").c_str(), L"com.game", nullptr));
    EXPECT_EQ(0, QelUtilsGpk::GetDataPacketFileCount((dir / L"unpacked").c_str(), nullptr, nullptr));

    // Needed for the texts below: without a main window the copy succeeds silently, as the next
    // test shows.
    MainWindowDouble window;
    g_copyTexts.clear();
    QelGpkSpace::QelCopyFileStatus status = {&RecordCopy, 3};
    // None of the four levels exists, so the copy has to create the whole path.
    const std::wstring target = dir / L"card\\Android\\obb\\com.game";
    ASSERT_EQ(1, QelUtilsGpk::CopyFolder((dir / L"unpacked\\com.game").c_str(), target.c_str(), &status));
    EXPECT_EQ((std::vector<std::wstring>{L"复制数据包(1/3)/1", L"复制数据包(2/3)/1", L"复制数据包(3/3)/1"}), g_copyTexts);
    EXPECT_EQ("c", ReadFileBytes(target + L"\\sub\\c.obb"));

    // The announced total decides the result: the same three files copied over the existing ones
    // now count as a failure.
    status.totalFiles = 4;
    EXPECT_EQ(0, QelUtilsGpk::CopyFolder((dir / L"unpacked\\com.game").c_str(), target.c_str(), &status))
        << "every file copied, but fewer than announced";
    EXPECT_EQ(0, QelUtilsGpk::CopyFolder((dir / L"unpacked\\com.game").c_str(), target.c_str(), nullptr));

    // The index is passed by reference. Having reached the total of 4, it must neither be raised
    // nor reported.
    unsigned index = 4;
    g_copyTexts.clear();
    QelUtilsGpk::PrintfCopyStatus(index, &status);
    EXPECT_EQ(4u, index);
    EXPECT_TRUE(g_copyTexts.empty());
}

TEST(DataCopy, NoCallBackWithoutMainWindow) {
    TempDir dir;
    MakeDataFolder(dir.Path(), dir / L"src");
    g_copyTexts.clear();
    QelGpkSpace::QelCopyFileStatus status = {&RecordCopy, 3};
    EXPECT_EQ(1, QelUtilsGpk::CopyFolder((dir / L"src").c_str(), (dir / L"dst").c_str(), &status));
    EXPECT_TRUE(g_copyTexts.empty());
    // Zero means success here, unlike the functions above that return 1.
    EXPECT_EQ(0ul, QelUtilsGpk::DeleteGpkTmpDir((dir / L"dst").c_str(), 1));
    EXPECT_FALSE(FileExists(dir / L"dst"));
}

TEST(ChineseFolders, PackagesReadAndUnpackedThere) {
    TempDir dir;
    const std::wstring folder = dir / L"中文目录";
    if (!CreateDirectoryW(folder.c_str(), nullptr))
        GTEST_SKIP() << "this Wine cannot hold non-ASCII file names (no zh_CN.UTF-8 locale on the host)";
    const std::wstring gpk = folder + L"\\游戏.gpk";
    ASSERT_TRUE(WriteZip(gpk, GpkEntries("{}", SampleData())));
    void* bytes = nullptr;
    // 10 is the length of "inner icon". The full entry name picks this icon and not the one at the
    // top of the package. The library allocates the buffer, so it goes back through FreeOneFileR.
    ASSERT_EQ(10u, QelUtilsBase::UnZipOneFileR(gpk.c_str(), L"com.tobrelin.demo/icon.png", &bytes));
    QelUtilsBase::FreeOneFileR(bytes);
    EXPECT_EQ(2, QelUtilsGpk::IsApkOrGpkFile(gpk.c_str()));
    Unpack unpack;
    ASSERT_EQ(1, unpack.Run(gpk, folder + L"\\解压\\~com.tobrelin.demo"));
    EXPECT_EQ("inner icon", ReadFileBytes(folder + L"\\解压\\~com.tobrelin.demo\\com.tobrelin.demo\\icon.png"));
    ASSERT_EQ(1, QelUtilsBase::UnZipAllFile((folder + L"\\全部").c_str(), gpk.c_str(), L"", 0));
    EXPECT_TRUE(FileExists(folder + L"\\全部\\application.apk"));

    // The save package's path goes through the Simplified Chinese code page.
    ASSERT_TRUE(WriteZip(folder + L"\\存档.gsv", GsvEntries("database bytes")));
    // This folder lies beside the test program and not in the temporary folder. It may exist
    // already, so the result of creating it is ignored, and the extracted file is deleted by hand
    // at the end.
    const std::wstring temp = BesideTest(L"temp");
    CreateDirectoryW(temp.c_str(), nullptr);
    QelGpkSpace::QelGpkInfoElement info = {};
    // The argument is the package path with the entry's name appended as if the package were a
    // folder; the entry comes out under that name in temp.
    EXPECT_EQ(1, QelUtilsGpk::ParseGsvMainifest((folder + L"\\存档.gsv\\存档.db").c_str(), &info));
    EXPECT_EQ("database bytes", ReadFileBytes(temp + L"\\存档.db"));
    DeleteFileW((temp + L"\\存档.db").c_str());
}
