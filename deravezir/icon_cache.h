// The icon cache: one SQLite file per user, QelIconCache.db, whose table
// "DeraVezirExt" keeps each package's icon bytes and a few of its facts,
// keyed by the fast checksum of the package file. Rows are never updated
// or deleted; the handler keeps one connection per process.
#pragma once

#include "QelUtilsRecords.h"

struct sqlite3;

namespace deravezir {

// One row in memory. Texts are in the cache's text form.
struct IconCacheRecord {
    char packageName[512];
    char appName[512];
    char versionName[512];
    int versionCode;
    unsigned long long appSize;
    unsigned int fileId;
    unsigned char* iconData;  // a lookup's copy is freed with FreeCachedIcon
    unsigned int iconSize;
};

// Makes the per-user folder, keeps the database path and creates the table;
// 1 when the table is there.
int CreateIconCacheDatabase();
// The kept path (UTF-8), after creating the database on the first call of
// the process; null when there is no per-user folder.
const char* IconCacheDatabasePath();

// 1 when a row with the record's fileId and a non-empty icon was copied into
// the record.
int QueryIconCache(sqlite3* db, IconCacheRecord* record);
// 1 when the row was stored. A record without icon bytes is refused, and a
// row already stored for the same fileId makes it fail.
int InsertIconCache(sqlite3* db, const IconCacheRecord* record);
// The texts and numbers of the package information; fileId and the icon are
// the caller's. Null for a null argument.
IconCacheRecord* FillIconCacheRecord(const QelGpkSpace::QelGpkInfoElement* info, IconCacheRecord* record);
void FreeCachedIcon(unsigned char* iconData);

}  // namespace deravezir
