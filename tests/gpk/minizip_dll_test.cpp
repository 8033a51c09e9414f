// Minizip.dll through its decorated exports, as the package library binds
// it: zipping files and folders, reading entries back, unpacking archives.
#include <gtest/gtest.h>

#include <windows.h>

#include <minizip/unzip.h>
#include <minizip/iowin32.h>  // after unzip.h: needs its ioapi types
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Minizip.h"
#include "support/test_process.h"
#include "package_fixtures.h"
#include "support/test_files.h"

using qel_test::TempDir;

namespace {

// The DLL is loaded once and its functions are bound before the first test of the suite, when no
// fixture object exists yet; hence the static members. The temporary folder is an ordinary member,
// so each test gets its own.
class MinizipDll : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The full path makes sure the copy beside the test program is loaded, not another one
        // found on the DLL search path.
        module_ = LoadLibraryW(qel_test::BesideTest(L"Minizip.dll").c_str());
        ASSERT_NE(module_, nullptr);
        Bind(QelMinizip::kZipFolderName, zipFolder_);
        Bind(QelMinizip::kZipOneFileName, zipOneFile_);
        Bind(QelMinizip::kUnZipAllFileName, unZipAllFile_);
        Bind(QelMinizip::kUnZipOneFileName, unZipOneFile_);
        Bind(QelMinizip::kUnZipItemToMemoryName, unZipItemToMemory_);
        Bind(QelMinizip::kFreeZipItemMemoryName, freeZipItemMemory_);
        Bind(QelMinizip::kUnTgzAllFileName, unTgzAllFile_);
    }

    template <typename Fn>
    static void Bind(const char* name, Fn& fn) {
        // The step through void* keeps compilers from warning about a cast between unrelated
        // function types. A failed ASSERT leaves only Bind, so the caller goes on to the next name
        // and each missing export is reported.
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        ASSERT_NE(fn, nullptr) << name;
    }

    // Reads one entry through the DLL. An entry that is not there comes back as an empty string,
    // which the tests use to show that an entry is gone.
    std::string Item(const std::wstring& zip, const wchar_t* name) {
        void* buffer = nullptr;
        const unsigned size = unZipItemToMemory_(zip.c_str(), name, &buffer);
        std::string bytes(static_cast<char*>(buffer), size);
        // The DLL allocated the buffer, so it goes back through the DLL's own export, which must
        // also set the caller's pointer to null.
        if (buffer) freeZipItemMemory_(buffer);
        EXPECT_EQ(buffer, nullptr);
        return bytes;
    }

    static HMODULE module_;
    static QelMinizip::ZipFolderFn zipFolder_;
    static QelMinizip::ZipOneFileFn zipOneFile_;
    static QelMinizip::UnZipAllFileFn unZipAllFile_;
    static QelMinizip::UnZipOneFileFn unZipOneFile_;
    static QelMinizip::UnZipItemToMemoryFn unZipItemToMemory_;
    static QelMinizip::FreeZipItemMemoryFn freeZipItemMemory_;
    static QelMinizip::UnTgzAllFileFn unTgzAllFile_;
    TempDir dir_;
};

HMODULE MinizipDll::module_;
QelMinizip::ZipFolderFn MinizipDll::zipFolder_;
QelMinizip::ZipOneFileFn MinizipDll::zipOneFile_;
QelMinizip::UnZipAllFileFn MinizipDll::unZipAllFile_;
QelMinizip::UnZipOneFileFn MinizipDll::unZipOneFile_;
QelMinizip::UnZipItemToMemoryFn MinizipDll::unZipItemToMemory_;
QelMinizip::FreeZipItemMemoryFn MinizipDll::freeZipItemMemory_;
QelMinizip::UnTgzAllFileFn MinizipDll::unTgzAllFile_;

// Reads the archive comment with the minizip linked into the test, not through the DLL, so the
// check does not depend on the code under test. An archive that cannot be opened gives the same
// empty string as one without a comment.
std::string ArchiveComment(const std::wstring& zip) {
    zlib_filefunc64_def io;
    // Fills in file functions that take a wide path, which is why zip.c_str() can be passed to the
    // open call as it is.
    fill_win32_filefunc64W(&io);
    unzFile uf = unzOpen2_64(zip.c_str(), &io);
    char comment[256] = {};
    if (uf) {
        // The buffer is zeroed and one byte is held back, so the text stays terminated even when
        // the comment is longer than 255 bytes.
        unzGetGlobalComment(uf, comment, sizeof comment - 1);
        unzClose(uf);
    }
    return comment;
}

TEST_F(MinizipDll, FilesGoIntoANewArchiveThenAddToIt) {
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"a.txt", "first"));
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"图标.png", std::string(200000, 'p')));
    const std::wstring zip = dir_ / L"out.zip";
    // These bytes are no zip archive, so creating the new one has to replace them and not try to
    // read them.
    ASSERT_TRUE(qel_test::WriteFileBytes(zip, "an older file of that name"));

    // Without an entry name the file's own name is used, so the entry is found as a.txt below.
    EXPECT_EQ(zipOneFile_((dir_ / L"a.txt").c_str(), zip.c_str(), nullptr, ZipCreateNew, nullptr, "comment"), 1);
    EXPECT_EQ(zipOneFile_((dir_ / L"图标.png").c_str(), zip.c_str(), L"res/图标.png", ZipAddToExisting, nullptr,
                          nullptr),
              1);
    EXPECT_EQ(Item(zip, L"a.txt"), "first");
    // The lookup ignores the case of the Latin letters: the entry was stored as res/图标.png.
    EXPECT_EQ(Item(zip, L"RES/图标.PNG"), std::string(200000, 'p'));
    // The second call passed no comment, so adding to an archive must carry over the one it
    // already has.
    EXPECT_EQ(ArchiveComment(zip), "comment");

    // Creating again starts over.
    EXPECT_EQ(zipOneFile_((dir_ / L"a.txt").c_str(), zip.c_str(), L"b.txt", ZipCreateNew, nullptr, nullptr), 1);
    // a.txt held "first" before, so an empty result here means the entry is gone.
    EXPECT_EQ(Item(zip, L"a.txt"), "");
    EXPECT_EQ(Item(zip, L"b.txt"), "first");
}

TEST_F(MinizipDll, FoldersKeepTheirShapeAndOptionallyTheirName) {
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"data\\sub").c_str(), nullptr));
    // No file lies in this folder, so it survives only if folders get entries of their own.
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"data\\empty").c_str(), nullptr));
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"data\\x.txt", "x"));
    ASSERT_TRUE(qel_test::WriteFileBytes(dir_ / L"data\\sub\\存档.bin", "y"));
    unsigned long long lastDone = 0, lastTotal = 0;
    // A lambda converts to a plain function pointer only when it captures nothing, so it reaches
    // this test's locals through static pointers, set before the call.
    static unsigned long long* done;
    static unsigned long long* total;
    done = &lastDone;
    total = &lastTotal;
    auto progress = [](unsigned long long d, unsigned long long t) { *done = d, *total = t; };

    const std::wstring named = dir_ / L"named.zip", bare = dir_ / L"bare.zip";
    // The 1 puts the folder's own name in front of the entries, and the trailing backslash must
    // not turn that name into an empty one. With 0, as in the next archive, entries start below
    // the folder.
    ASSERT_EQ(zipFolder_((dir_ / L"data\\").c_str(), named.c_str(), 1, ZipCreateNew, progress, nullptr), 1);
    // Progress counts the two files and not the folders, so it ends at 2 of 2.
    EXPECT_EQ(lastDone, 2u);
    EXPECT_EQ(lastTotal, 2u);
    ASSERT_EQ(zipFolder_((dir_ / L"data").c_str(), bare.c_str(), 0, ZipCreateNew, nullptr, nullptr), 1);
    EXPECT_EQ(Item(named, L"data/x.txt"), "x");
    EXPECT_EQ(Item(named, L"data/sub/存档.bin"), "y");
    EXPECT_EQ(Item(bare, L"sub/存档.bin"), "y");

    ASSERT_EQ(unZipAllFile_(named.c_str(), (dir_ / L"unpacked").c_str()), 1);
    EXPECT_EQ(qel_test::ReadFileBytes(dir_ / L"unpacked\\data\\sub\\存档.bin"), "y");
    const DWORD empty = GetFileAttributesW((dir_ / L"unpacked\\data\\empty").c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so testing the directory bit alone would also
    // succeed for a folder that does not exist.
    EXPECT_TRUE(empty != INVALID_FILE_ATTRIBUTES && (empty & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(MinizipDll, OneEntryLandsUnderItsLastName) {
    const std::wstring zip = dir_ / L"in.zip";
    ASSERT_TRUE(qel_fixture::WriteZip(zip, {qel_fixture::File("res/drawable-hdpi/icon.png", "icon")}));
    // Only the last part of the entry name is used, so icon.png lands directly in the folder,
    // without res/drawable-hdpi.
    EXPECT_EQ(unZipOneFile_(zip.c_str(), L"res/drawable-hdpi/icon.png", dir_.Path().c_str()), 1);
    EXPECT_EQ(qel_test::ReadFileBytes(dir_ / L"icon.png"), "icon");
    EXPECT_EQ(unZipOneFile_(zip.c_str(), L"res/missing.png", dir_.Path().c_str()), 0);
    EXPECT_EQ(unZipOneFile_(zip.c_str(), L"", dir_.Path().c_str()), 0);
    EXPECT_EQ(unZipOneFile_((dir_ / L"none.zip").c_str(), L"icon.png", dir_.Path().c_str()), 0);
}

// Entry names are outside input: none may reach beyond the destination.
TEST_F(MinizipDll, EntriesThatLeaveTheDestinationAreRefused) {
    for (const char* name : {"../evil.txt", "ok/../../evil.txt", "/evil.txt", "C:/evil.txt"}) {
        const std::wstring zip = dir_ / L"bad.zip";
        // The harmless entry comes first, so the archive as a whole has to report 0 even though it
        // also holds an acceptable file.
        ASSERT_TRUE(qel_fixture::WriteZip(zip, {qel_fixture::File("fine.txt", "f"), qel_fixture::File(name, "e")}));
        EXPECT_EQ(unZipAllFile_(zip.c_str(), (dir_ / L"dest").c_str()), 0) << name;
        // Unpacking goes to dir_\dest, so both names with ".." resolve to evil.txt one level up,
        // in dir_ itself.
        EXPECT_FALSE(qel_test::FileExists(dir_ / L"evil.txt")) << name;
    }
}

// A ustar header block for a file ('0') or folder ('5').
std::string TarHeader(const std::string& name, size_t size, char type) {
    // Unused fields stay zero. The name field ends at byte 100, where the mode begins, so a name
    // must not be longer than that.
    std::string h(512, '\0');
    memcpy(&h[0], name.data(), name.size());
    snprintf(&h[100], 8, "%07o", 0644);
    // Numbers are octal text: 11 digits and a terminator fill the 12 bytes. A size of 700 becomes
    // 00000001274.
    snprintf(&h[124], 12, "%011o", (unsigned)size);
    h[156] = type;
    memcpy(&h[257], "ustar", 5);
    // The checksum is taken with its own eight bytes counted as spaces, so they are blanked first
    // and the sum is made after the other fields are in place.
    memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    // Six digits and a terminator take seven bytes; the eighth keeps its space. The largest
    // possible sum, 512 * 255 = 130560, still fits in six octal digits.
    snprintf(&h[148], 8, "%06o", sum);
    return h;
}

std::string TarFile(const std::string& name, const std::string& bytes) {
    std::string data = bytes;
    // Contents are padded with zeros to whole 512-byte blocks: 700 bytes become 1024, 1 byte
    // becomes 512, and an empty file adds none. The header keeps the real size, so the reader
    // knows where the padding begins.
    data.resize((bytes.size() + 511) / 512 * 512, '\0');
    return TarHeader(name, bytes.size(), '0') + data;
}

bool WriteTgz(const std::wstring& path, const std::string& tar) {
    gzFile gz = gzopen_w(path.c_str(), "wb");
    if (!gz) return false;
    const bool ok = gzwrite(gz, tar.data(), (unsigned)tar.size()) == (int)tar.size();
    // gzclose stands first so that it runs even after a failed write. It also flushes the
    // remaining data, so its result counts towards success.
    return gzclose(gz) == Z_OK && ok;
}

TEST_F(MinizipDll, TarGzArchivesUnpack) {
    // Two blocks of zeros mark the end of a tar archive.
    const std::string end(1024, '\0');
    const std::wstring good = dir_ / L"good.tgz", bad = dir_ / L"bad.tgz";
    // pack/sub/ has an entry but pack/ has none, so unpacking must create the parent itself. The
    // 700 bytes reach into a second block, which shows that the padding is not written out.
    ASSERT_TRUE(WriteTgz(good, TarHeader("pack/sub/", 0, '5') + TarFile("pack/sub/b.txt", std::string(700, 'b')) +
                                   TarFile("pack/a.txt", "a") + end));
    ASSERT_TRUE(WriteTgz(bad, TarFile("../evil.txt", "e") + end));
    EXPECT_EQ(unTgzAllFile_(good.c_str(), (dir_ / L"out").c_str()), 1);
    EXPECT_EQ(qel_test::ReadFileBytes(dir_ / L"out\\pack\\sub\\b.txt"), std::string(700, 'b'));
    EXPECT_EQ(qel_test::ReadFileBytes(dir_ / L"out\\pack\\a.txt"), "a");
    EXPECT_EQ(unTgzAllFile_(bad.c_str(), (dir_ / L"out").c_str()), 0);
    EXPECT_FALSE(qel_test::FileExists(dir_ / L"evil.txt"));
    EXPECT_EQ(unTgzAllFile_((dir_ / L"none.tgz").c_str(), (dir_ / L"out").c_str()), 0);
}

}  // namespace
