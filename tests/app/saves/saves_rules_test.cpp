// What the backup shows and names, the restore's texts and command, and the
// save database read into a package record.
#include "helper/CommonHelper.h"
#include "saves/backup_texts.h"
#include "saves/gsv_database.h"
#include "gsv_fixture.h"
#include "package_fixtures.h"
#include "install/save_restore_rules.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The counts choose the result line: no failures reads as success, no successes as plain failure,
// and a mixture names both numbers, so 2 and 1 give "成功2个,失败1个". The image shows success only when
// nothing failed. The reason line knows the codes -11 to -14; other codes, such as -999, give a
// single space.
TEST(BackupTexts, SummaryByCountsAndLastError) {
    struct Case {
        int done, failed, lastError;
        const wchar_t *image, *result, *error;
    } cases[] = {
        {3, 0, 0, L"backup_ok", L"备份存档成功！", L" "},
        {2, 1, -13, L"backup_error", L"成功2个,失败1个", L"失败原因：没有找到存档文件"},
        {0, 2, -11, L"backup_error", L"备份存档失败！", L"失败原因：获取root权限失败"},
        {0, 1, -12, L"backup_error", L"备份存档失败！", L"失败原因：没有安装对应的游戏"},
        {1, 1, -14, L"backup_error", L"成功1个,失败1个", L"失败原因：没有可备份的数据"},
        {0, 1, -999, L"backup_error", L"备份存档失败！", L" "},
        {0, 1, -1, L"backup_error", L"备份存档失败！", L" "},
    };
    for (const Case& c : cases) {
        const BackupSummary summary = SummarizeBackup(c.done, c.failed, c.lastError);
        EXPECT_EQ(c.image, summary.image) << c.lastError;
        EXPECT_EQ(c.result, summary.result) << c.lastError;
        EXPECT_EQ(c.error, summary.error) << c.lastError;
    }
    EXPECT_EQ(L"正在备份存档  2/3 ", BackupProgressText(2, 3));
    // Nothing selected gives a space, not an empty string.
    EXPECT_EQ(L" ", SelectionCountText(0));
    EXPECT_EQ(L"已选择4个应用", SelectionCountText(4));
}

// Archives are named by a time in seconds, so two made within one second would collide. The first
// keeps the bare number and later ones count from _2.
TEST(BackupTexts, ArchiveNamesNeverRepeat) {
    std::set<std::wstring> taken;
    // Captures the set by reference, so each name inserted below counts as taken in the next
    // round.
    auto isTaken = [&](const std::wstring& name) { return taken.count(name) > 0; };
    for (const wchar_t* expected : {L"1700000000.gsv", L"1700000000_2.gsv", L"1700000000_3.gsv"}) {
        const std::wstring name = FreeArchiveName(1700000000, isTaken);
        EXPECT_EQ(expected, name);
        taken.insert(name);
    }
}

TEST(SaveRestoreRules, CommandPhonePathAndTexts) {
    // The archive's path is quoted, the adb path is not. The target ends in a slash, so adb push
    // puts the file into that folder under its own name, 17.gsv.
    EXPECT_EQ(L"C:\\q\\drv\\qel_adb.exe -s 0123 push \"C:\\q\\存档\\17.gsv\" /mnt/sdcard/QelBackup/user/",
              SavePushCommand(L"C:\\q\\drv\\qel_adb.exe", L"0123", L"C:\\q\\存档\\17.gsv"));
    // Takes the name without its extension and adds .gsv. Unlike the push target, this path has no
    // leading slash.
    EXPECT_EQ("mnt/sdcard/QelBackup/user/1700000000.gsv", SavePhonePath("1700000000"));
    // Only 1 means success. Other positive numbers such as 2, and codes without a reason of their
    // own, fall to the general failure text.
    const std::pair<int, const wchar_t*> texts[] = {
        {1, L"还原存档成功！"},          {-11, L"失败：获取root权限失败"}, {-12, L"失败：没有安装对应的游戏"},
        {-13, L"失败：没有找到存档文件"}, {-14, L"失败：没有可还原的数据"}, {-999, L"存档还原失败！"},
        {2, L"存档还原失败！"},          {-1, L"存档还原失败！"}};
    for (const auto& text : texts) EXPECT_EQ(text.second, SaveRestoreText(text.first)) << text.first;
}

// The database as the package library unpacks it, in a folder whose name
// needs more than the ANSI code page's ASCII.
class SaveDatabase : public ::testing::Test {
protected:
    // Each call writes a new file, 1011.db and then 1012.db, so the icons placed beside them don't
    // overwrite each other. The path is returned narrow, as ReadGsvRecord and QuerySqliteValue
    // take it.
    std::string Write(const qel_fixture::SaveValues& values) {
        const std::wstring folder = dir / L"存档库";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\101" + std::to_wstring(++count) + L".db";
        EXPECT_TRUE(qel_test::WriteFileBytes(path, qel_fixture::SaveDatabase(values)));
        return helper.WideToMulti(path);
    }
    qel_test::TempDir dir;
    CCommonHelper helper;
    int count = 0;
};

TEST_F(SaveDatabase, ValuesIconAndDefaults) {
    const std::wstring gsv = dir / L"1700000000.gsv";
    // The size is what matters here: 1536 * 1024 bytes are 1.5 megabytes, shown as "1.50M". The
    // shown texts come from the database, not from this filler.
    qel_test::WriteFileBytes(gsv, std::string(1536 * 1024, 'x'));
    const std::string png = qel_fixture::SolidPng(48, 0x2d8cf0ff);
    qel_fixture::SaveValues values{"示例游戏", "com.example.game", "1.2", "玩家", "slot1.sav", png};
    const std::string database = Write(values);
    appInfostr record;
    // A size set beforehand must survive the reading; the archive's own size goes into
    // saveSizeText only.
    record.fileSize = 77;
    ReadGsvRecord(database, gsv, record);
    EXPECT_STREQ(L"[存档] 示例游戏", record.displayName.GetString());
    EXPECT_STREQ(L"com.example.game", record.packageName.GetString());
    EXPECT_STREQ(L"1.2", record.versionText.GetString());
    EXPECT_STREQ(L"玩家", record.author.GetString());
    EXPECT_STREQ(L"slot1.sav", record.saveFileName.GetString());
    EXPECT_STREQ(L"gsv", record.type.GetString());
    EXPECT_STREQ(L"等待安装", record.state.GetString());
    EXPECT_STREQ(L"1.50M", record.saveSizeText.GetString());
    EXPECT_STREQ(gsv.c_str(), record.savePath.GetString());
    EXPECT_STREQ(gsv.c_str(), record.packagePath.GetString());
    EXPECT_EQ(77, record.fileSize);
    // The icon is written next to the database with only the extension changed: 1011.db gives
    // 1011.png.
    const std::wstring icon = helper.MultiToWide(database.substr(0, database.rfind('.')) + ".png");
    EXPECT_STREQ(icon.c_str(), record.icon.GetString());
    EXPECT_STREQ(icon.c_str(), record.iconCopy.GetString());
    EXPECT_EQ(png, qel_test::ReadFileBytes(icon));

    // No author row: the maker's name; no icon: an empty icon file.
    values.author.clear();
    values.iconPng.clear();
    const std::string bare = Write(values);
    // The same record is filled again, so the fallback has to replace the earlier author and not
    // just fill an empty field.
    ReadGsvRecord(bare, gsv, record);
    EXPECT_STREQ(L"Tobrelin", record.author.GetString());
    EXPECT_TRUE(qel_test::FileExists(helper.MultiToWide(bare.substr(0, bare.rfind('.')) + ".png")));
    EXPECT_EQ("", qel_test::ReadFileBytes(helper.MultiToWide(bare.substr(0, bare.rfind('.')) + ".png")));
}

TEST_F(SaveDatabase, QueriesReadTheLastCellAndNothingFromAMissingFile) {
    const std::string database = Write({"游戏", "com.a", "2", "", "f", ""});
    EXPECT_EQ("com.a", helper.QuerySqliteValue(database, "select packageName from gameattribute"));
    // A column that doesn't exist makes the statement fail, which the caller sees as an empty
    // string.
    EXPECT_EQ("", helper.QuerySqliteValue(database, "select nothing from gameattribute"));
    const std::string missing = helper.WideToMulti(dir / L"none.db");
    EXPECT_EQ("", helper.QuerySqliteValue(missing, "select name from author"));
    // SQLite can create a database when asked to open a missing one; a mere query must not leave
    // such a file behind.
    EXPECT_FALSE(qel_test::FileExists(dir / L"none.db"));
}

}  // namespace
