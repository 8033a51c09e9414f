// Folder trees on disk: delete, copy, replace a file in use, trim to a list
// of names, and find the folder that holds a driver's files.
#include "QelUtils.h"
#include "files/folder_ops.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cwctype>

using namespace qel_test;

namespace {

// Creates one level only, so parents have to be made first. The assertion leaves just this helper;
// a test goes on after a failure here. That form of assertion also requires the function to return
// void.
void MakeFolder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << Utf8(path) << " error " << GetLastError();
}

// The two sub-folders' names in the order the system lists them.
std::pair<std::wstring, std::wstring> ListingOrder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    // FindFirstFileW has already delivered an entry, so the body runs before the first call for
    // the next one.
    do {
        if (!qel_internal::IsDotEntry(entry)) names.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_EQ(2u, names.size());
    // at() throws if fewer than two names were found, where plain indexing would read past the end
    // after the non-fatal check above.
    return {names.at(0), names.at(1)};
}

// The call takes a pointer to a whole array of 260 characters and rewrites it in place, so the
// start folder is copied into such an array first and the result is read from it.
std::wstring DriverDirectoryOf(const std::wstring& start, int* result) {
    wchar_t folder[260] = {};
    wcscpy(folder, start.c_str());
    *result = QelUtilsBase::GetDriverDirectory(&folder);
    return folder;
}

// Gives the system's list of file operations waiting for the restart as one lower-case string, or
// an empty one if the key or value cannot be read.
std::wstring PendingRenames() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    wchar_t data[8192] = {};
    // Two characters stay unused at the end, so the zeroed buffer always finishes in zeros. A
    // value that does not fit makes the query fail and the result empty.
    DWORD size = sizeof data - 2 * sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {};
    std::wstring all(data, size / sizeof(wchar_t));
    // The value is a run of zero-terminated strings in pairs, source then destination. The zeros
    // become bars, which no Windows file name can contain, so the pairs can be searched as plain
    // text.
    for (wchar_t& c : all) c = c ? towlower(c) : L'|';
    return all;
}

}  // namespace

TEST(DeleteDirectory, WholeTreeWithReadOnlyFiles) {
    TempDir dir;
    const std::wstring root = dir / L"tree";
    MakeFolder(root);
    MakeFolder(root + L"\\sub");
    MakeFolder(root + L"\\sub\\deeper");
    ASSERT_TRUE(WriteFileBytes(root + L"\\sub\\deeper\\locked.txt", "x"));
    // Windows refuses to delete a file with the read-only attribute, so the function has to clear
    // it. The folder above gets the same attribute to cover that case too.
    ASSERT_TRUE(SetFileAttributesW((root + L"\\sub\\deeper\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((root + L"\\sub").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(root + L"\\top.bin", "y"));

    EXPECT_EQ(0u, QelUtilsBase::DeleteDirectory(root.c_str(), 1));
    EXPECT_FALSE(FileExists(root));
}

// The files directly inside are deleted first and only then is the folder itself tried, so the
// call reports an error although part of the work is done.
TEST(DeleteDirectory, NotRecursiveKeepsSubFoldersAndReportsTheFolderNotEmpty) {
    TempDir dir;
    MakeFolder(dir / L"sub");
    ASSERT_TRUE(WriteFileBytes(dir / L"sub\\kept.txt", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / L"gone.txt", "y"));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_DIR_NOT_EMPTY),
              QelUtilsBase::DeleteDirectory(dir.Path().c_str(), 0));
    EXPECT_FALSE(FileExists(dir / L"gone.txt"));
    EXPECT_TRUE(FileExists(dir / L"sub\\kept.txt"));
}

// All ones marks a start that could not be listed, which keeps it apart from 0 for success and
// from a system error code such as the one for a folder that is not empty.
TEST(DeleteDirectory, NothingToListIsAllOnes) {
    TempDir dir;
    EXPECT_EQ(0xFFFFFFFFul, QelUtilsBase::DeleteDirectory(nullptr, 1));
    EXPECT_EQ(0xFFFFFFFFul, QelUtilsBase::DeleteDirectory(L"", 1));
    EXPECT_EQ(0xFFFFFFFFul, QelUtilsBase::DeleteDirectory((dir / L"missing").c_str(), 1));
}

TEST(DriverDirectory, LastFolderHoldingAFileBeforeTheWalkFails) {
    TempDir dir;
    MakeFolder(dir / L"a");
    MakeFolder(dir / L"b");
    // The result depends on the order in which the file system lists the folders, so the test asks
    // for that order and speaks of first and second instead of a and b.
    const auto order = ListingOrder(dir.Path());
    const std::wstring first = dir / order.first, second = dir / order.second;
    int result = 0;

    // With two empty folders there is nothing to find: the start path stays in the array and the
    // result is 0.
    EXPECT_EQ(dir.Path(), DriverDirectoryOf(dir.Path(), &result)) << "no file anywhere is left alone";
    EXPECT_EQ(0, result);

    ASSERT_TRUE(WriteFileBytes(first + L"\\driver.inf", "x"));
    ASSERT_TRUE(WriteFileBytes(second + L"\\driver.inf", "x"));
    // Both folders hold a file and the later one replaces the earlier find.
    EXPECT_EQ(second, DriverDirectoryOf(dir.Path(), &result));
    EXPECT_EQ(1, result);

    ASSERT_TRUE(DeleteFileW((second + L"\\driver.inf").c_str()));
    // The second folder now has no file, only an empty folder in it. The walk fails there, but the
    // find from the first folder is kept and still counts as success.
    MakeFolder(second + L"\\empty");
    EXPECT_EQ(first, DriverDirectoryOf(dir.Path(), &result)) << "an empty folder stops the walk";
    EXPECT_EQ(1, result);

    EXPECT_EQ(0, QelUtilsBase::GetDriverDirectory(nullptr));
}

// The copy merges: files of the same name are replaced, folders without content are created too,
// and what exists only in the target stays.
TEST(CopyFolderTree, OntoAnExistingTargetOverwritesAndKeepsOthers) {
    TempDir dir;
    const std::wstring source = dir / L"source", target = dir / L"target";
    MakeFolder(source);
    MakeFolder(source + L"\\data");
    MakeFolder(source + L"\\data\\empty");
    ASSERT_TRUE(WriteFileBytes(source + L"\\a.txt", "new a"));
    ASSERT_TRUE(WriteFileBytes(source + L"\\data\\game.obb", "obb"));
    MakeFolder(target);
    ASSERT_TRUE(WriteFileBytes(target + L"\\a.txt", "old a"));
    ASSERT_TRUE(WriteFileBytes(target + L"\\own.txt", "mine"));

    // Passed by reference and raised for each copied file, but only when a status is given; here
    // it has to stay 0.
    unsigned index = 0;
    EXPECT_EQ(1, qel_internal::CopyFolderTree(source.c_str(), target.c_str(), index, nullptr));
    EXPECT_EQ("new a", ReadFileBytes(target + L"\\a.txt"));
    EXPECT_EQ("obb", ReadFileBytes(target + L"\\data\\game.obb"));
    EXPECT_TRUE(FileExists(target + L"\\data\\empty"));
    EXPECT_EQ("mine", ReadFileBytes(target + L"\\own.txt"));
    EXPECT_EQ(0u, index) << "no status, no count";
}

TEST(CopyFolderTree, CountsFilesThroughTheStatusAndStopsAtTheFirstFailure) {
    TempDir dir;
    const std::wstring source = dir / L"source";
    MakeFolder(source);
    MakeFolder(source + L"\\sub");
    ASSERT_TRUE(WriteFileBytes(source + L"\\one", "1"));
    ASSERT_TRUE(WriteFileBytes(source + L"\\sub\\two", "2"));
    QelGpkSpace::QelCopyFileStatus status{nullptr, 5};
    unsigned index = 0;
    // The target itself does not exist yet and is created. The count afterwards is 2, for "one"
    // and "sub\two"; the folder between them adds nothing.
    EXPECT_EQ(1, qel_internal::CopyFolderTree(source.c_str(), (dir / L"copy").c_str(), index, &status));
    EXPECT_EQ(2u, index);

    // A missing source has to fail before the target is created, or an empty folder would be left
    // behind.
    EXPECT_EQ(0, qel_internal::CopyFolderTree((dir / L"missing").c_str(), (dir / L"x").c_str(), index,
                                              nullptr));
    EXPECT_FALSE(FileExists(dir / L"x"));
    // Only the last level of the target is created, so a target whose parents are missing fails.
    EXPECT_EQ(0, qel_internal::CopyFolderTree(source.c_str(), (dir / L"no\\such\\parent").c_str(), index,
                                              nullptr));
}

TEST(ReplaceLockedFile, OldFileMovedAsideForDeletionAtRestart) {
    TempDir dir;
    const std::wstring target = dir / L"lib.dll";
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    ASSERT_TRUE(WriteFileBytes(dir / L"new.dll", "new"));
    // Held the way a loaded library is: no writing, renaming allowed.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    EXPECT_EQ(1, qel_internal::ReplaceLockedFile(target.c_str(), (dir / L"new.dll").c_str()));
    // Closed only after the swap, so the replacement had to work with the file in use. The handle
    // belongs to the old file under its new name, not to the one now at the target path.
    CloseHandle(held);
    EXPECT_EQ("new", ReadFileBytes(target));

    std::wstring aside;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((dir / L"*.dll").c_str(), &entry);
    do {
        std::wstring name = entry.cFileName;
        // The name given to the old file is random, so it is found as the one library that has
        // neither of the two known names.
        if (name != L"lib.dll" && name != L"new.dll") aside = name;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // The lines below cut four characters off the name, so the test stops here if none was found.
    ASSERT_FALSE(aside.empty());
    const std::wstring stem = aside.substr(0, aside.size() - 4);
    EXPECT_EQ(L".dll", aside.substr(stem.size()));
    // The name is four to nine letters from a to z, followed by the old extension.
    EXPECT_TRUE(stem.size() >= 4 && stem.size() <= 9) << Utf8(aside);
    for (wchar_t c : stem) EXPECT_TRUE(c >= L'a' && c <= L'z') << Utf8(aside);
    EXPECT_EQ("old", ReadFileBytes(dir / aside));

    std::wstring pending = dir / aside;
    for (wchar_t& c : pending) c = towlower(c);
    // The first bar ends the path and the second stands for an empty destination, which tells
    // Windows to delete the file. The search is for a part of the text because the system stores a
    // prefix before the path. Registering this needs administrator rights, so the test needs them
    // too.
    EXPECT_NE(std::wstring::npos, PendingRenames().find(pending + L"||")) << "deleted at restart";
}

// The target path needs a backslash and a dot, since the new name is formed from its folder and
// its extension. Each refusal happens before a file is touched.
TEST(ReplaceLockedFile, RefusesPathsWithoutBackslashAndDotOrAMissingReplacement) {
    TempDir dir;
    const std::wstring noDot = dir / L"README";
    ASSERT_TRUE(WriteFileBytes(noDot, "kept"));
    EXPECT_EQ(0, qel_internal::ReplaceLockedFile(noDot.c_str(), (dir / L"x.dll").c_str()));
    EXPECT_EQ(0, qel_internal::ReplaceLockedFile(L"lib.dll", (dir / L"x.dll").c_str()));
    EXPECT_EQ(0, qel_internal::ReplaceLockedFile(L"", (dir / L"x.dll").c_str()));
    EXPECT_EQ(0, qel_internal::ReplaceLockedFile((dir / L"a.dll").c_str(), nullptr));
    EXPECT_EQ("kept", ReadFileBytes(noDot));
    // The replacement exists here but the target does not. The call fails without putting the new
    // file in place, so it never serves as a plain copy.
    EXPECT_EQ(0, qel_internal::ReplaceLockedFile((dir / L"missing.dll").c_str(), noDot.c_str()))
        << "nothing to move aside";
    EXPECT_FALSE(FileExists(dir / L"missing.dll"));
}

TEST(DeleteFilesNotListed, KeepsListedNamesIgnoringCaseAndEveryFolder) {
    TempDir dir;
    // Three of the six slots are used and the rest are empty strings. The third name has no file
    // in the folder, which does not count as a failure.
    const wchar_t names[6][64] = {L"QelGpk_x64.dll", L"QelUtils_x64.dll", L"QelDeraVezir_x64.dll"};
    for (const wchar_t* file : {L"QELGPK_X64.DLL", L"qelutils_x64.dll", L"old.dll", L"notes.txt"})
        ASSERT_TRUE(WriteFileBytes(dir / file, "x"));
    MakeFolder(dir / L"x64");

    EXPECT_EQ(1, qel_internal::DeleteFilesNotListed(dir.Path().c_str(), names));
    EXPECT_TRUE(FileExists(dir / L"QELGPK_X64.DLL"));
    EXPECT_TRUE(FileExists(dir / L"qelutils_x64.dll"));
    EXPECT_FALSE(FileExists(dir / L"old.dll"));
    EXPECT_FALSE(FileExists(dir / L"notes.txt"));
    // A folder stays even though its name is not on the list; only files are removed.
    EXPECT_TRUE(FileExists(dir / L"x64"));

    EXPECT_EQ(0, qel_internal::DeleteFilesNotListed(L"", names));
    EXPECT_EQ(0, qel_internal::DeleteFilesNotListed(dir.Path().c_str(), nullptr));
    EXPECT_EQ(0, qel_internal::DeleteFilesNotListed((dir / L"missing").c_str(), names));
}

// The comparison is bounded by the 64 characters of a slot. Read without that limit, slot 0 would
// run on into slot 1 and become 64 letters followed by "keep.txt", 72 characters in all.
TEST(DeleteFilesNotListed, NamesFillingTheirWholeFieldStayInside) {
    TempDir dir;
    wchar_t names[6][64] = {};
    // Slot 0 runs to the end of its field without a terminator; it must not
    // read on into slot 1.
    wmemset(names[0], L'a', 64);
    wcscpy(names[1], L"keep.txt");
    const std::wstring full(64, L'a');
    // Matches slot 0 exactly over its full width and has to stay, so the last character of a field
    // takes part in the comparison.
    ASSERT_TRUE(WriteFileBytes(dir / full, "x"));
    // The name an unbounded read would produce. It is on no list, so its deletion proves that the
    // comparison stopped at the end of the slot.
    ASSERT_TRUE(WriteFileBytes(dir / (full + L"keep.txt"), "x"));
    ASSERT_TRUE(WriteFileBytes(dir / L"keep.txt", "x"));

    EXPECT_EQ(1, qel_internal::DeleteFilesNotListed(dir.Path().c_str(), names));
    EXPECT_TRUE(FileExists(dir / full));
    EXPECT_FALSE(FileExists(dir / (full + L"keep.txt")));
    EXPECT_TRUE(FileExists(dir / L"keep.txt"));
}
