// The task files' lines and bytes: GBK with CR LF, values that cannot split
// or forge a row, lines of older files.
#include <gtest/gtest.h>

#include "tasks/task_file_format.h"
#include "support/test_files.h"

namespace {

// The shared sample row. It has a date, which only the finish line writes, so a test can expect
// the finish line to be the install line plus "|date=...".
_tagTaskInfo Row() {
    _tagTaskInfo row;
    row.filePath = L"C:\\QelDownload\\game\\王者.apk";
    row.name = L"王者";
    row.type = L"apk";
    row.sizeText = L"12.5M";
    row.packageName = L"com.tobrelin.wz";
    row.versionName = L"1.2";
    row.iconPath = L"C:\\QelDownload\\icon\\com.tobrelin.wz.png";
    row.date = L"2026-12-17";
    return row;
}

TEST(TaskFiles, LinesAndBytesAsStored) {
    const std::wstring line = InstallTaskLine(Row());
    EXPECT_EQ(line, L"|path=C:\\QelDownload\\game\\王者.apk|name=王者|type=apk|size=12.5M|package=com.tobrelin.wz"
                    L"|version=1.2|icon=C:\\QelDownload\\icon\\com.tobrelin.wz.png");
    EXPECT_EQ(FinishTaskLine(Row()), line + L"|date=2026-12-17");
    // "王者" in GBK, each line ended by CR LF.
    EXPECT_EQ(EncodeTaskFile({L"|name=王者", L"b"}), "|name=\xCD\xF5\xD5\xDF\r\nb\r\n");
    // Reading is looser than writing: the empty line between two CR LF is dropped, a bare LF ends
    // a line too, and the last line counts without any ending.
    std::vector<std::wstring> back = DecodeTaskFile("|name=\xCD\xF5\xD5\xDF\r\n\r\nb\nc");
    EXPECT_EQ(back, (std::vector<std::wstring>{L"|name=王者", L"b", L"c"}));
}

TEST(TaskFiles, RowsComeBackWhole) {
    _tagTaskInfo row = Row();
    // One name with all that could forge a row: a separator followed by a real key, a line break,
    // and a literal "%7C" that must come back as those three characters, not as "|".
    row.name = L"a|icon=C:\\evil.png|b%7C\r\nX";
    _tagTaskInfo install, finish;
    ASSERT_TRUE(ReadInstallTaskLine(InstallTaskLine(row), install));
    ASSERT_TRUE(ReadFinishTaskLine(FinishTaskLine(row), finish));
    for (const _tagTaskInfo* back : {&install, &finish}) {
        EXPECT_EQ(back->name, row.name);
        EXPECT_EQ(back->iconPath, row.iconPath);
        EXPECT_EQ(back->filePath, row.filePath);
        EXPECT_EQ(back->versionName, row.versionName);
    }
    EXPECT_EQ(finish.date, row.date);
    // The first LF is also the last byte, so the break inside the name was not written raw.
    EXPECT_EQ(EncodeTaskFile({InstallTaskLine(row)}).find('\n'), EncodeTaskFile({InstallTaskLine(row)}).size() - 1)
        << "one line per row";
}

TEST(TaskFiles, OlderLinesAndBrokenLines) {
    _tagTaskInfo row;
    // An install line ends with the icon, and a stray "|x" after it is dropped. In a finish line
    // the icon runs up to "|date=", so there "i|x" stays whole.
    ASSERT_TRUE(ReadInstallTaskLine(L"|path=p|name=n|type=gpk|size=s|package=k|version=v|icon=i.png|x", row));
    EXPECT_EQ(row.iconPath, L"i.png");
    EXPECT_EQ(row.type, L"gpk");
    ASSERT_TRUE(ReadFinishTaskLine(L"|path=p|name=n|type=APK|size=s|package=k|version=v|icon=i|x|date=d", row));
    EXPECT_EQ(row.iconPath, L"i|x");
    EXPECT_EQ(row.date, L"d");
    // A line without its last key is refused: the icon for an install line, the date for a finish
    // line.
    EXPECT_FALSE(ReadInstallTaskLine(L"|path=p|name=n|type=apk|size=s|package=k|version=v", row));
    EXPECT_FALSE(ReadFinishTaskLine(L"|path=p|name=n|type=apk|size=s|package=k|version=v|icon=i", row));
    EXPECT_FALSE(ReadInstallTaskLine(L"", row));
}

TEST(TaskFiles, ReplacingNeverLeavesACutFile) {
    qel_test::TempDir dir;
    const std::wstring path = dir / L"InstallTask.dat";
    ASSERT_TRUE(ReplaceTaskFile(path, "old\r\n"));
    // The second call has to replace an existing file, and the ".new" file beside it must be gone
    // afterwards.
    ASSERT_TRUE(ReplaceTaskFile(path, "new\r\n"));
    EXPECT_EQ(qel_test::ReadFileBytes(path), "new\r\n");
    EXPECT_FALSE(qel_test::FileExists(path + L".new"));
}

}  // namespace
