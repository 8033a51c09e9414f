/*
 * Keeps package icons and a few facts about them in one SQLite table, and finds them again by
 * FileID. The path is worked out and the table created once per process, when
 * IconCacheDatabasePath is first called. The caller then opens its own connection on that path and
 * passes it to QueryIconCache and InsertIconCache, which prepare and finalize their statements
 * within the call. Texts pass through the thread's ANSI code page on the way into a record.
 * Database failures come back as 0, so a caller can go on without the cache.
 */
#include "icon_cache.h"

#include "QelUtils.h"
#include "cache_text.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace deravezir {

namespace {

const char kTable[] = "DeraVezirExt";
const wchar_t kFileName[] = L"QelIconCache.db";
// While another connection holds the file, a statement retries for up to 20 seconds before it
// fails as busy.
const int kBusyTimeoutMs = 20000;

// IconCacheDatabasePath hands out a pointer into this string, so changing it later would leave
// callers with a stale pointer.
std::string g_databasePath;
INIT_ONCE g_created = INIT_ONCE_STATIC_INIT;

// The first call measures and the second converts. Both count the terminator, which the resize
// drops: L"abc" measures 4 and gives a string of 3. A failed conversion gives an empty string.
std::string Narrow(const std::wstring& text, UINT codePage) {
    const int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(n, '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(n - 1);
    return out;
}

// Call it right after the failing statement, since sqlite3_errmsg describes the connection's
// latest call. The limit of 511 keeps the last zeroed element as terminator.
void ReportError(sqlite3* db) {
    const char* message = sqlite3_errmsg(db);
    wchar_t wide[512] = {};
    MultiByteToWideChar(CP_THREAD_ACP, 0, message, -1, wide, 511);
    OutputDebugStringW(wide);
}

// TRUE is returned even when the creation failed, so it is not tried again through this path in
// the same process; callers judge by the kept path instead.
BOOL CALLBACK CreateOnce(PINIT_ONCE, PVOID, PVOID*) {
    CreateIconCacheDatabase();
    return TRUE;
}

// Wide text of the package information into a cache text field.
void ToCacheText(const wchar_t* wide, char (&field)[512]) {
    // Characters the thread's ANSI code page lacks do not survive this step.
    const std::string ansi = Narrow(wide, CP_THREAD_ACP);
    AnsiToCacheText(field, sizeof field, ansi.c_str(), 0);
}

void FromCacheText(const unsigned char* text, char (&field)[512]) {
    CacheTextToAnsi(field, sizeof field, reinterpret_cast<const char*>(text), 0);
}

bool Exec(sqlite3* db, const char* statement) {
    return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Copies the columns of a matching row; false when the row has no icon.
bool TakeRow(sqlite3_stmt* row, IconCacheRecord* record) {
    // SELECT * gives the columns in the order of the CREATE TABLE statement: 0 FileID, 1 AppName,
    // 2 PackageName, 3 AppSize, 4 VersionName, 5 VersionCode, 6 IconData. Reordering the table
    // would break these numbers.
    FromCacheText(sqlite3_column_text(row, 2), record->packageName);
    FromCacheText(sqlite3_column_text(row, 1), record->appName);
    FromCacheText(sqlite3_column_text(row, 4), record->versionName);
    record->versionCode = sqlite3_column_int(row, 5);
    record->appSize = static_cast<unsigned long long>(sqlite3_column_int64(row, 3));
    const void* blob = sqlite3_column_blob(row, 6);
    const int size = sqlite3_column_bytes(row, 6);
    if (!blob || size <= 0) return false;
    // SQLite owns the blob only until the statement steps on or is finalized, so the record gets
    // its own copy, which FreeCachedIcon frees.
    unsigned char* copy = static_cast<unsigned char*>(malloc(size));
    if (!copy) return false;
    memcpy(copy, blob, size);
    record->iconData = copy;
    record->iconSize = static_cast<unsigned int>(size);
    return true;
}

// SQLITE_STATIC makes SQLite read the record's memory directly, so the record must stay unchanged
// until the finalize below. A FileID already in the table breaks the unique constraint; the step
// then does not return SQLITE_DONE and the result is false.
bool InsertRow(sqlite3* db, const IconCacheRecord* record) {
    char sql[160];
    snprintf(sql, sizeof sql,
             "INSERT INTO %s (FileID, AppName, PackageName, AppSize, VersionName, VersionCode, IconData) "
             "VALUES (?, ?, ?, ?, ?, ?, :PNG);",
             kTable);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
        sqlite3_finalize(insert);
        return false;
    }
    sqlite3_bind_int64(insert, 1, record->fileId);
    sqlite3_bind_text(insert, 2, record->appName, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, record->packageName, -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(record->appSize));
    sqlite3_bind_text(insert, 5, record->versionName, -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 6, record->versionCode);
    // The six plain marks take 1 to 6, so :PNG is parameter 7; asking by name spares the count.
    sqlite3_bind_blob(insert, sqlite3_bind_parameter_index(insert, ":PNG"), record->iconData,
                      static_cast<int>(record->iconSize), SQLITE_STATIC);
    const bool done = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    sqlite3_finalize(insert);
    return done;
}

}  // namespace

int CreateIconCacheDatabase() {
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    if (!folder || !*folder) return 0;
    // Only the last folder level is created, so its parent must exist. A folder that is already
    // there is no failure.
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    wchar_t path[MAX_PATH * 2];
    _snwprintf(path, MAX_PATH * 2, L"%s\\%s", folder, kFileName);
    // _snwprintf writes no terminator when the text fills the buffer.
    path[MAX_PATH * 2 - 1] = L'\0';
    // Kept before the open, so the path stays known even when opening the file or creating the
    // table fails.
    g_databasePath = Narrow(path, CP_UTF8);

    sqlite3* db = nullptr;
    if (sqlite3_open(g_databasePath.c_str(), &db) != SQLITE_OK || !db) {
        // A failed open can still hand out a connection that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return 0;
    }
    char sql[320];
    snprintf(sql, sizeof sql,
             "CREATE TABLE IF NOT EXISTS %s (FileID integer unsigned unique not null, AppName varchar(128), "
             "PackageName varchar(128), AppSize bigint unsigned, VersionName varchar(128), VersionCode integer, "
             "IconData blob);",
             kTable);
    const bool created = Exec(db, sql);
    if (!created) ReportError(db);
    // With a write-ahead log a commit at synchronous=NORMAL needs no sync, and
    // the file still stays whole on a power cut; the mode stays with the file.
    if (created) Exec(db, "PRAGMA journal_mode=WAL;");
    sqlite3_close(db);
    return created ? 1 : 0;
}

const char* IconCacheDatabasePath() {
    // Threads arriving during the first call wait until it has finished, so none sees a
    // half-written path.
    InitOnceExecuteOnce(&g_created, CreateOnce, nullptr, nullptr);
    return g_databasePath.empty() ? nullptr : g_databasePath.c_str();
}

int QueryIconCache(sqlite3* db, IconCacheRecord* record) {
    if (!db || !record) return 0;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    char sql[96];
    snprintf(sql, sizeof sql, "SELECT * FROM %s WHERE FileID = %u;", kTable, record->fileId);
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) {
        sqlite3_finalize(query);
        return 0;
    }
    int found = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
        if (sqlite3_column_count(query) != 7) continue;
        // A row of the wrong types ends the search and counts as not found.
        if (sqlite3_column_type(query, 0) != SQLITE_INTEGER || sqlite3_column_type(query, 6) != SQLITE_BLOB) break;
        if (sqlite3_column_int64(query, 0) != static_cast<sqlite3_int64>(record->fileId)) continue;
        found = TakeRow(query, record) ? 1 : 0;
        break;
    }
    sqlite3_reset(query);
    sqlite3_finalize(query);
    return found;
}

// The row goes in inside its own transaction, so a failure at any point
// leaves no part of it behind; a row without its icon is never written, as
// it could never be used and its fileId could never be stored again. The
// commit does not wait for the disk: a row lost to a power cut is only
// parsed again.
int InsertIconCache(sqlite3* db, const IconCacheRecord* record) {
    if (!db || !record || !record->iconData || record->iconSize == 0) return 0;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The setting belongs to the connection, not to the file, and SQLite refuses to change it
    // inside a transaction, so it comes before BEGIN.
    Exec(db, "PRAGMA synchronous=NORMAL;");
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here rather
    // than in the middle of the transaction.
    if (!Exec(db, "BEGIN IMMEDIATE;")) return 0;
    if (InsertRow(db, record) && Exec(db, "COMMIT;")) return 1;
    // Also reached when COMMIT fails. A transaction left open would make the next BEGIN on this
    // connection fail.
    Exec(db, "ROLLBACK;");
    return 0;
}

IconCacheRecord* FillIconCacheRecord(const QelGpkSpace::QelGpkInfoElement* info, IconCacheRecord* record) {
    if (!info || !record) return nullptr;
    ToCacheText(info->updateInfo.packageName, record->packageName);
    ToCacheText(info->label, record->appName);
    ToCacheText(info->updateInfo.versionName, record->versionName);
    record->versionCode = info->updateInfo.versionCode;
    record->appSize = info->fileSize;
    return record;
}

// Pairs with the malloc in TakeRow, so it must not be given bytes that came from GetIconBuffer.
void FreeCachedIcon(unsigned char* iconData) { free(iconData); }

}  // namespace deravezir
