// UnZipAllFile, UnZipOneFile, UnZipItemToMemory and FreeZipItemMemory.
#include <windows.h>

#include <minizip/unzip.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../Minizip.h"
#include "paths.h"
#include "zip_entry_index.h"
#include "zip_file_io.h"

using namespace minizip_dll;

namespace {

constexpr unsigned kChunk = 64 * 1024;
constexpr uLong kUtf8NameFlag = 0x800;

// What the extraction functions need to know about minizip's current entry. The name is widened
// but not yet checked, so it must pass ToSafeRelativePath before it becomes part of a path.
struct EntryInfo {
    std::wstring name;
    unsigned long long size;
    bool isFolder;
};

bool CurrentEntry(unzFile uf, EntryInfo& entry) {
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string raw(name);
    // A trailing separator is the sole sign of a folder; the entry's attributes are not consulted.
    entry.isFolder = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
    entry.name = EntryNameToWide(raw, (info.flag & kUtf8NameFlag) != 0);
    entry.size = info.uncompressed_size;
    return true;
}

bool ExtractCurrentToFile(unzFile uf, const std::wstring& target) {
    // The entry is opened before the target is created, so an entry minizip cannot open leaves an
    // existing file at the target untouched.
    if (unzOpenCurrentFile(uf) != UNZ_OK) return false;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(kChunk);
    int got = 0;
    while (ok && (got = unzReadCurrentFile(uf, buffer.data(), kChunk)) > 0) {
        DWORD written = 0;
        ok = WriteFile(file, buffer.data(), (DWORD)got, &written, nullptr) && written == (DWORD)got;
    }
    // unzReadCurrentFile returns 0 at the end of the data and a negative value on error; both
    // leave the loop, and only the first is success.
    ok = ok && got == 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // A CRC mismatch shows up only when the entry is closed.
    ok = unzCloseCurrentFile(uf) == UNZ_OK && ok;
    if (!ok && file != INVALID_HANDLE_VALUE) DeleteFileW(target.c_str());
    return ok;
}

// Callers go on with CurrentEntry, so they count on a successful Locate leaving the found entry
// selected in uf.
bool LocateEntry(unzFile uf, zip_io::CachedFile* file, const wchar_t* entryName) {
    std::string name = WideToUtf8(entryName);
    zip_io::ZipEntryIndex index;
    return !name.empty() && index.Locate(uf, file, name.c_str());
}

}  // namespace

extern "C" int UnZipAllFile(const wchar_t* zipPath, const wchar_t* destFolder) {
    if (!zipPath || !destFolder || !*destFolder) return 0;
    unzFile uf = zip_io::OpenForReading(zipPath);
    if (!uf) return 0;
    std::wstring root = destFolder;
    unz_global_info64 global;
    bool ok = unzGetGlobalInfo64(uf, &global) == UNZ_OK && CreateFolderTree(root);
    // Stops at the first entry that fails and keeps what was unpacked before it. An archive
    // without entries succeeds, with just the root folder created.
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        EntryInfo entry;
        std::wstring relative;
        ok = (i == 0 ? unzGoToFirstFile(uf) : unzGoToNextFile(uf)) == UNZ_OK && CurrentEntry(uf, entry) &&
             ToSafeRelativePath(entry.name, relative);
        if (!ok) break;
        std::wstring target = root + L"\\" + relative;
        ok = entry.isFolder ? CreateFolderTree(target)
                            : CreateParentFolders(target) && ExtractCurrentToFile(uf, target);
    }
    unzClose(uf);
    return ok ? 1 : 0;
}

extern "C" int UnZipOneFile(const wchar_t* zipPath, const wchar_t* entryName, const wchar_t* destFolder) {
    if (!zipPath || !entryName || !destFolder || !*destFolder) return 0;
    // The entry's folders are dropped: "docs/a.txt" is written as a.txt directly in destFolder,
    // which must already exist. A name ending in a separator has an empty last component and is
    // refused before the archive is opened.
    std::wstring fileName = LastComponent(entryName);
    std::wstring relative;
    if (!ToSafeRelativePath(fileName, relative)) return 0;
    zip_io::CachedFile* file = nullptr;
    unzFile uf = zip_io::OpenForReading(zipPath, &file);
    if (!uf) return 0;
    EntryInfo entry;
    bool ok = LocateEntry(uf, file, entryName) && CurrentEntry(uf, entry) && !entry.isFolder &&
              ExtractCurrentToFile(uf, std::wstring(destFolder) + L"\\" + relative);
    unzClose(uf);
    return ok ? 1 : 0;
}

// Returns the entry's size and hands over a buffer to be released with FreeZipItemMemory. A return
// of 0 covers failure and an empty entry alike, and *out is then left as it was.
extern "C" unsigned UnZipItemToMemory(const wchar_t* zipPath, const wchar_t* entryName, void** out) {
    if (!zipPath || !entryName || !out) return 0;
    zip_io::CachedFile* file = nullptr;
    unzFile uf = zip_io::OpenForReading(zipPath, &file);
    if (!uf) return 0;
    EntryInfo entry;
    unsigned size = 0;
    // The upper limit is the largest int, because unzReadCurrentFile reports its byte count as
    // one.
    if (LocateEntry(uf, file, entryName) && CurrentEntry(uf, entry) && entry.size > 0 && entry.size <= 0x7FFFFFFF &&
        unzOpenCurrentFile(uf) == UNZ_OK) {
        void* buffer = malloc((size_t)entry.size);
        bool ok = buffer && unzReadCurrentFile(uf, buffer, (unsigned)entry.size) == (int)entry.size;
        // The close comes first in the expression so that it runs even after a failed read; it
        // also reports a CRC mismatch.
        ok = unzCloseCurrentFile(uf) == UNZ_OK && ok;
        if (ok) {
            *out = buffer;
            size = (unsigned)entry.size;
        } else {
            free(buffer);
        }
    }
    unzClose(uf);
    return size;
}

// Frees on the same heap that malloc used above. Clearing the caller's pointer through the
// reference makes a repeated call harmless.
extern "C" void FreeZipItemMemory(void*& buffer) {
    free(buffer);
    buffer = nullptr;
}
