// What removing a task row and closing the program may delete: the rules
// for a row's package file and unpack folder, and the folder tree's delete,
// which never follows a link.
#include "tasks/QelListDlg.h"
#include "tasks/row_deletes.h"

#include "support/folder_link.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace qel_test;

namespace {

TEST(CloseButton, UnpackFoldersOfBusyGpkRowsOnly) {
    const struct {
        const wchar_t *type, *state, *path, *package, *folder;
    } cases[] = {
        {L"gpk", L"正在复制数据包...", L"D:\\dl\\game.gpk", L"com.tobrelin.game", L"D:\\dl\\~com.tobrelin.game"},
        {L"gpk", L"正在解压", L"D:\\dl\\game.gpk", L"com.a_b.c2", L"D:\\dl\\~com.a_b.c2"},
        {L"gpk", L"正在安装...", L"D:\\dl\\game.gpk", L"com.x", L"D:\\dl\\~com.x"},
        {L"gpk", L"正在检测安装环境...", L"D:\\dl\\game.gpk", L"com.x", L"D:\\dl\\~com.x"},
        {L"apk", L"正在复制", L"D:\\dl\\game.apk", L"com.x", L""},
        {L"gpk", L"等待安装", L"D:\\dl\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"", L""},
        // Package texts from a page or a phone that would name another folder.
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"..\\..\\Windows", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"..", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"a\\b", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"C:", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\game.gpk", L"com.x/..", L""},
        // An imported package unpacks beside its own file, wherever that is.
        {L"gpk", L"正在复制", L"d:\\DL\\sub\\game.gpk", L"com.x", L"d:\\DL\\sub\\~com.x"},
        {L"gpk", L"正在复制", L"E:\\other\\game.gpk", L"com.x", L"E:\\other\\~com.x"},
        {L"gpk", L"正在复制", L"D:\\dl\\．．\\game.gpk", L"com.x", L"D:\\dl\\．．\\~com.x"},
        // Only by plain steps of a full drive path: none leads elsewhere, as
        // "..", or is trimmed by the system into such a step, as "...".
        {L"gpk", L"正在复制", L"D:\\dl\\..\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\sub/../..\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\.\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\...\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\.. \\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\sub.\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:\\dl\\\\game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"D:game.gpk", L"com.x", L""},
        {L"gpk", L"正在复制", L"\\\\server\\share\\game.gpk", L"com.x", L""},
    };
    for (const auto& c : cases) {
        _tagTaskInfo row;
        row.type = c.type;
        row.state = c.state;
        row.filePath = c.path;
        row.packageName = c.package;
        EXPECT_EQ(c.folder, UnpackFolderOfRow(row)) << Utf8(c.path) << " " << Utf8(c.package) << " "
                                                    << Utf8(c.state);
    }
}

TEST(TaskRowDeletes, OnlyAFileInsideTheDownloadFolderIsTheProgramsOwn) {
    const struct {
        const wchar_t *path, *downloads;
        bool own;
    } cases[] = {
        {L"D:\\dl\\game.gpk", L"D:\\dl\\", true},
        {L"d:\\DL\\game.gpk", L"D:\\dl\\", true},
        {L"D:\\dl\\sub\\game.gpk", L"D:\\dl\\", true},
        {L"C:\\Users\\me\\Desktop\\game.gpk", L"D:\\dl\\", false},
        {L"D:\\dlx\\game.gpk", L"D:\\dl\\", false},
        {L"D:\\dl\\..\\game.gpk", L"D:\\dl\\", false},
        {L"D:\\dl\\...\\game.gpk", L"D:\\dl\\", false},
        {L"D:\\dl\\", L"D:\\dl\\", false},
        {L"D:\\dl\\game.gpk", L"D:\\dl", false},
        {L"D:\\dl\\game.gpk", L"", false},
        {L"", L"D:\\dl\\", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.own, IsDownloadedFile(c.path, c.downloads)) << Utf8(c.path) << " in " << Utf8(c.downloads);
}

// A folder outside that a link points to, holding a file of the user's.
struct LinkedFolder {
    TempDir outside;
    std::wstring folder = outside / L"target";
    std::wstring kept = folder + L"\\kept.dat";
    LinkedFolder() {
        CreateDirectoryW(folder.c_str(), nullptr);
        WriteFileBytes(kept, "user");
    }
};

// A link in the unpack folder, or the unpack folder being a link, is
// removed as a link: the folder it points to keeps all it holds.
TEST(TaskRowDeletes, FolderTreeDeleteNeverFollowsALink) {
    LinkedFolder linked;
    TempDir downloads;
    const std::wstring unpack = downloads / L"~com.t.links";
    ASSERT_TRUE(CreateDirectoryW(unpack.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((unpack + L"\\assets").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(unpack + L"\\assets\\data.bin", "unpacked"));
    ASSERT_TRUE(WriteFileBytes(unpack + L"\\application.apk", "unpacked"));
    {
        FolderLink inside(unpack + L"\\linked", linked.folder);
        ASSERT_TRUE(inside.Made());
        CQelListDlg::DeleteFolderTree(unpack);
        EXPECT_EQ("user", ReadFileBytes(linked.kept));
        EXPECT_FALSE(FileExists(unpack + L"\\application.apk"));
        EXPECT_FALSE(FileExists(unpack + L"\\assets"));
    }
    RemoveTree(unpack);
    {
        FolderLink itself(unpack, linked.folder);
        ASSERT_TRUE(itself.Made());
        CQelListDlg::DeleteFolderTree(unpack);
        EXPECT_EQ("user", ReadFileBytes(linked.kept));
    }
}

}  // namespace
