// The icon cache database and the text form of its names, in a prefix of
// its own (the per-user folder holds the database file).
#include "QelUtils.h"
#include "cache_text.h"
#include "icon_cache.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

using namespace deravezir;
using namespace qel_test;
using qel_fixture::Gbk;

namespace {

// Both functions return a byte count without the terminator, and a last argument of 0 takes the
// text up to its terminator. Four GBK characters go in as 8 bytes, become 12 bytes of UTF-8 and
// shrink to 8 again on the way back.
TEST(CacheText, AnsiCharactersTakeThreeBytesAndComeBack) {
    // The last expected literal is split because b is a hex digit: written together, \xB8b would
    // be read as one escape.
    const struct {
        std::string ansi;
        std::string cache;
    } cases[] = {
        {"Tom's Game 2", "Tom's Game 2"},
        {Gbk("四个汉字"), "\xE5\x9B\x9B\xE4\xB8\xAA\xE6\xB1\x89\xE5\xAD\x97"},
        {Gbk("A游") + "b", "A\xE6\xB8\xB8" "b"},
    };
    for (const auto& c : cases) {
        char cache[64];
        EXPECT_EQ(static_cast<int>(c.cache.size()), AnsiToCacheText(cache, sizeof cache, c.ansi.c_str(), 0));
        EXPECT_EQ(c.cache, cache);
        char ansi[64];
        EXPECT_EQ(static_cast<int>(c.ansi.size()), CacheTextToAnsi(ansi, sizeof ansi, cache, 0));
        EXPECT_EQ(c.ansi, ansi);
    }
}

TEST(CacheText, OnlyWholeCharactersFit) {
    // In GBK this is 2 + 2 + 1 bytes, in the cache form 3 + 3 + 1, so the whole text needs 8 bytes
    // with its terminator.
    const std::string text = Gbk("游戏") + "x";
    char out[8];
    EXPECT_EQ(6, AnsiToCacheText(out, 7, text.c_str(), 0)) << "the third character and the terminator do not fit";
    EXPECT_EQ(6u, strlen(out));
    // The second character would fill bytes 4 to 6 and leave no room for the terminator, so the
    // output stops after the first.
    EXPECT_EQ(3, AnsiToCacheText(out, 6, text.c_str(), 0));
    // The length counts input bytes: 2 GBK bytes are one character, which becomes 3.
    EXPECT_EQ(3, AnsiToCacheText(out, sizeof out, text.c_str(), 2)) << "a length takes part of the text";
    EXPECT_EQ(2, CacheTextToAnsi(out, 3, "\xE6\xB8\xB8\xE6\x88\x8F", 0));
    EXPECT_EQ(Gbk("游"), out);
    EXPECT_EQ(1, CacheTextToAnsi(out, sizeof out, "a\xE6\xB8", 0)) << "a cut sequence ends the text";

    EXPECT_EQ(-1, AnsiToCacheText(nullptr, 8, "a", 0));
    EXPECT_EQ(-1, AnsiToCacheText(out, 0, "a", 0));
    EXPECT_EQ(-1, AnsiToCacheText(out, sizeof out, "", 0));
    // The cut sequence above left "a" in out, so this shows that empty input clears the buffer
    // although the result is -1.
    EXPECT_STREQ("", out);
    EXPECT_EQ(-1, CacheTextToAnsi(out, -1, "a", 0));
}

// The table is made once for the suite and emptied before each test, so row counts start at zero.
// db is the test's own connection, which it hands to the insert and query functions.
class IconCache : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(1, CreateIconCacheDatabase()); }
    void SetUp() override {
        ASSERT_TRUE(IconCacheDatabasePath());
        ASSERT_EQ(SQLITE_OK, sqlite3_open(IconCacheDatabasePath(), &db));
        Exec("DELETE FROM DeraVezirExt;");
    }
    // This runs even if SetUp failed. A failed sqlite3_open can still leave a handle to close, and
    // closing a null one does nothing.
    void TearDown() override { sqlite3_close(db); }
    void Exec(const char* sql) { ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) << sql; }
    int Rows() {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM DeraVezirExt;", -1, &count, nullptr);
        sqlite3_step(count);
        const int n = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        return n;
    }
    // The record points into icon, which the caller keeps.
    static IconCacheRecord Record(unsigned fileId, std::string& icon) {
        IconCacheRecord record = {};
        record.fileId = fileId;
        // Quotes of both kinds would break an SQL statement pasted together from the texts, and
        // the size below needs more than 32 bits.
        strcpy(record.appName, "Tom's \"Game\"");
        strcpy(record.packageName, "com.tobrelin.game");
        strcpy(record.versionName, "1.0");
        record.versionCode = 7;
        record.appSize = 5000000000ull;
        // For an empty string this points at the terminator, which gives a record with a non-null
        // pointer and size 0.
        record.iconData = reinterpret_cast<unsigned char*>(&icon[0]);
        record.iconSize = static_cast<unsigned>(icon.size());
        return record;
    }
    sqlite3* db = nullptr;
};

TEST_F(IconCache, DatabaseFileInThePerUserFolder) {
    const std::wstring expected = std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\QelIconCache.db";
    EXPECT_EQ(Utf8(expected), IconCacheDatabasePath());
    EXPECT_TRUE(FileExists(expected));
    EXPECT_EQ(1, CreateIconCacheDatabase()) << "an existing table is fine";
}

TEST_F(IconCache, StoredRowIsFoundAgainWholly) {
    std::string png = qel_fixture::SolidPng(4, 0xFF0000FF);
    // As a signed 32-bit number 0xFFFFFFFF is -1, so it shows whether the id keeps its sign on the
    // way in and out.
    for (unsigned fileId : {0xFFFFFFFFu, 1u}) {
        const IconCacheRecord stored = Record(fileId, png);
        ASSERT_EQ(1, InsertIconCache(db, &stored));
        IconCacheRecord found = {};
        found.fileId = fileId;
        ASSERT_EQ(1, QueryIconCache(db, &found));
        EXPECT_STREQ("Tom's \"Game\"", found.appName);
        EXPECT_STREQ("com.tobrelin.game", found.packageName);
        EXPECT_STREQ("1.0", found.versionName);
        EXPECT_EQ(7, found.versionCode);
        EXPECT_EQ(5000000000ull, found.appSize);
        ASSERT_EQ(png.size(), found.iconSize);
        EXPECT_EQ(png, std::string(reinterpret_cast<char*>(found.iconData), found.iconSize));
        EXPECT_NE(stored.iconData, found.iconData) << "the lookup hands out its own copy";
        FreeCachedIcon(found.iconData);
    }
    // Had the id been stored as -1, descending order would put row 1 first and the comparison
    // below would fail.
    sqlite3_stmt* largest = nullptr;
    sqlite3_prepare_v2(db, "SELECT FileID FROM DeraVezirExt ORDER BY FileID DESC;", -1, &largest, nullptr);
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(largest));
    EXPECT_EQ(4294967295ll, sqlite3_column_int64(largest, 0)) << "stored as a positive number";
    sqlite3_finalize(largest);

    IconCacheRecord missing = {};
    missing.fileId = 2;
    EXPECT_EQ(0, QueryIconCache(db, &missing));
    EXPECT_EQ(nullptr, missing.iconData);
}

TEST_F(IconCache, FirstRowOfAFileIdStaysAndAFailedInsertLeavesNoTransactionOpen) {
    std::string icons[] = {"first icon", "second icon", "other icon"};
    const IconCacheRecord first = Record(10, icons[0]);
    const IconCacheRecord second = Record(10, icons[1]);
    ASSERT_EQ(1, InsertIconCache(db, &first));
    EXPECT_EQ(0, InsertIconCache(db, &second));
    // SQLite refuses BEGIN inside an open transaction, so one left over from the duplicate would
    // make this insertion fail on the same connection.
    const IconCacheRecord other = Record(11, icons[2]);
    EXPECT_EQ(1, InsertIconCache(db, &other)) << "the failed insertion was rolled back";
    EXPECT_EQ(2, Rows());
    // Two rows would also be there if the duplicate had replaced the first icon; only the content
    // tells the difference.
    IconCacheRecord found = {};
    found.fileId = 10;
    ASSERT_EQ(1, QueryIconCache(db, &found));
    EXPECT_EQ("first icon", std::string(reinterpret_cast<char*>(found.iconData), found.iconSize));
    FreeCachedIcon(found.iconData);
}

TEST_F(IconCache, RowWithoutIconIsNeitherStoredNorUsed) {
    std::string none;
    // The empty icon is tried in both forms, first as a valid pointer with size 0 and then as a
    // null pointer.
    IconCacheRecord empty = Record(20, none);
    EXPECT_EQ(0, InsertIconCache(db, &empty));
    empty.iconData = nullptr;
    EXPECT_EQ(0, InsertIconCache(db, &empty));
    EXPECT_EQ(0, Rows());

    // InsertIconCache refuses such rows, so they are written with plain SQL: one with a
    // zero-length blob, one with NULL. The lookup must treat both as a miss and leave no pointer
    // to free.
    Exec("INSERT INTO DeraVezirExt VALUES (21, 'a', 'b', 1, 'c', 1, x'');");
    Exec("INSERT INTO DeraVezirExt VALUES (22, 'a', 'b', 1, 'c', 1, NULL);");
    for (unsigned fileId : {21u, 22u}) {
        IconCacheRecord found = {};
        found.fileId = fileId;
        EXPECT_EQ(0, QueryIconCache(db, &found)) << fileId;
        EXPECT_EQ(nullptr, found.iconData);
    }
}

TEST_F(IconCache, RecordFromPackageInformation) {
    QelGpkSpace::QelGpkInfoElement info = {};
    wcscpy(info.label, L"四个汉字");
    wcscpy(info.updateInfo.packageName, L"com.tobrelin.four");
    wcscpy(info.updateInfo.versionName, L"2.0 测试");
    info.updateInfo.versionCode = 42;
    info.fileSize = 1ull << 33;
    IconCacheRecord record = {};
    ASSERT_EQ(&record, FillIconCacheRecord(&info, &record));
    // Four characters of three bytes each.
    EXPECT_EQ(12u, strlen(record.appName));
    char ansi[64];
    CacheTextToAnsi(ansi, sizeof ansi, record.appName, 0);
    EXPECT_EQ(Gbk("四个汉字"), ansi);
    EXPECT_STREQ("com.tobrelin.four", record.packageName);
    // "2.0 " takes 4 bytes and the two Chinese characters 3 each.
    EXPECT_EQ(4u + 6u, strlen(record.versionName));
    EXPECT_EQ(42, record.versionCode);
    EXPECT_EQ(1ull << 33, record.appSize);
    EXPECT_EQ(nullptr, FillIconCacheRecord(nullptr, &record));
}

}  // namespace
