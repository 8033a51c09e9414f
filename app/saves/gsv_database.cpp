// Reading a save package's database: one query per value, the last cell of
// its result.
#include "saves/gsv_database.h"

#include "helper/CommonHelper.h"

#include <sqlite3.h>

#include <windows.h>

namespace {

const wchar_t kDefaultAuthor[] = L"Tobrelin";
const wchar_t kSaveNamePrefix[] = L"[存档] ";
const wchar_t kWaitingState[] = L"等待安装";

// The text as the ANSI code page holds it, back in wide characters: the
// values are shown and stored in that code page.
CString ThroughAnsi(CCommonHelper& helper, const std::wstring& text) {
    return helper.MultiToWide(helper.WideToMulti(text)).c_str();
}

std::wstring FromUtf8(CCommonHelper& helper, const std::string& utf8) {
    std::wstring wide;
    helper.Utf8ToWString(utf8, wide);
    return wide;
}

// The icon is Base64 text broken into lines; an empty one still leaves a
// (empty) file.
void WriteIcon(CCommonHelper& helper, const std::string& databasePath, const std::string& pngPath) {
    // The line breaks are taken out before decoding, so that the decoder gets one unbroken run of
    // Base64. CREATE_ALWAYS below replaces an icon left under the same name.
    std::string text = helper.QuerySqliteValue(databasePath, "select icon from fileattribute");
    helper.ReplaceAll(text, "\n", "");
    helper.ReplaceAll(text, "\r", "");
    const std::string bytes = helper.Base64Decode(text);
    const std::wstring path = helper.MultiToWide(pngPath);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD wrote = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
}

}  // namespace

// A static inside the function is created on first use, even when two threads arrive together, and
// so does not depend on the start-up order of other globals.
std::mutex& CurrentPackageLock() {
    static std::mutex lock;
    return lock;
}

// Returns an empty string for a failed open, a failed query, no rows and a NULL cell alike, so
// callers cannot tell these apart.
std::string CCommonHelper::QuerySqliteValue(const std::string& databasePath, const std::string& sql) {
    std::string value;
    // SQLite takes its file names in UTF-8, while databasePath is in the ANSI code page.
    char* utf8Path = WideToUtf8Alloc(MultiToWide(databasePath).c_str());
    if (!utf8Path) return value;
    sqlite3* database = nullptr;
    // Opening never creates: a missing database is a failed read, not a new file.
    if (sqlite3_open_v2(utf8Path, &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        char** table = nullptr;
        int rows = 0, columns = 0;
        if (sqlite3_get_table(database, sql.c_str(), &table, &rows, &columns, nullptr) == SQLITE_OK) {
            // The table begins with the column names, so the values start at index columns. For
            // one column and two rows, cells 1 and 2 are read and cell 2 is what remains.
            for (int cell = columns; cell < (rows + 1) * columns; ++cell) value = table[cell] ? table[cell] : "";
            sqlite3_free_table(table);
        }
    }
    // Also needed after a failed open, which can still leave a handle; closing a null one does
    // nothing.
    sqlite3_close(database);
    FreeBuffer(utf8Path);
    return value;
}

void CCommonHelper::ReadGsvDatabase(const std::string& databasePath, const std::wstring& gsvPath) {
    // Held for the whole read, queries and icon file included, so a copier never sees a
    // half-filled record. The mutex is not recursive: the caller must not hold it already.
    std::lock_guard<std::mutex> hold(CurrentPackageLock());
    ReadGsvRecord(databasePath, gsvPath, g_CurPackage);
}

// Fills the record even when the database cannot be read: the author is then the default, the
// display name just the prefix and the package name empty. Callers detect a bad package by that
// empty name.
void ReadGsvRecord(const std::string& databasePath, const std::wstring& gsvPath, appInfostr& record) {
    CCommonHelper helper;
    const size_t dot = databasePath.rfind('.');
    // "12.db" gives "12.png"; a path without a dot just gets the ending appended.
    const std::string pngPath = (dot == std::string::npos ? databasePath : databasePath.substr(0, dot)) + ".png";
    WriteIcon(helper, databasePath, pngPath);
    auto query = [&](const char* sql) { return helper.QuerySqliteValue(databasePath, sql); };
    CString author = ThroughAnsi(helper, FromUtf8(helper, query("select name from author")));
    if (author.IsEmpty()) author = kDefaultAuthor;
    const CString saveFileName = ThroughAnsi(helper, FromUtf8(helper, query("select name from fileattribute")));
    const std::wstring gameName = FromUtf8(helper, query("select name from gameattribute"));
    const std::string packageName = query("select packageName from gameattribute");
    const std::string versionName = query("select versionName from gameattribute");

    const CString icon = helper.MultiToWide(pngPath).c_str();
    record.type = L"gsv";
    record.displayName = (kSaveNamePrefix + gameName).c_str();
    record.packageName = helper.MultiToWide(packageName).c_str();
    record.versionText = helper.MultiToWide(versionName).c_str();
    record.icon = icon;
    record.iconCopy = icon;
    record.saveFileName = saveFileName;
    // Both paths name the same save package.
    record.savePath = gsvPath.c_str();
    record.packagePath = gsvPath.c_str();
    record.saveSizeText = helper.MultiToWide(helper.GetFileSizeText(gsvPath.c_str())).c_str();
    record.state = kWaitingState;
    record.author = author;
}
