// ZipOneFile and ZipFolder: adding files to a zip archive with wide paths.
#include <windows.h>

#include <minizip/zip.h>
#include <minizip/iowin32.h>  // needs the types of ioapi.h first

#include <string>
#include <vector>

#include "../Minizip.h"
#include "paths.h"

using namespace minizip_dll;

namespace {

constexpr unsigned kChunk = 64 * 1024;
constexpr uLong kUtf8NameFlag = 0x800;

// Counts uncompressed bytes over the whole call, not per file. The total is taken from file sizes
// before copying starts, so done can end up different if a file changes meanwhile. A null proc
// turns reporting off.
struct Progress {
    ZipProgressProc proc;
    unsigned long long done;
    unsigned long long total;
    void Add(unsigned long long bytes) {
        done += bytes;
        if (proc) proc(done, total);
    }
};

zipFile OpenZip(const wchar_t* zipPath, _tagZipCreationFlags flag) {
    zlib_filefunc64_def io;
    // The W variant makes minizip treat the path as wide text, which is why zipPath can be passed
    // as it is.
    fill_win32_filefunc64W(&io);
    int mode = flag == ZipAddToExisting ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE;
    return zipOpen2_64(zipPath, mode, nullptr, &io);
}

// A comment given with the call that creates the archive becomes the
// archive's comment; later calls keep it.
bool CloseZip(zipFile zf, _tagZipCreationFlags flag, const char* comment) {
    return zipClose(zf, flag == ZipCreateNew ? comment : nullptr) == ZIP_OK;
}

// The DOS form has the date in the high and the time in the low 16 bits: 0x5822 and 0x1883 give
// 0x58221883. If the conversion fails, dosDate stays zero and the file is still added.
zip_fileinfo EntryInfo(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    zip_fileinfo info = {};
    FILETIME local;
    WORD date = 0, time = 0;
    if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time))
        info.dosDate = ((uLong)date << 16) | time;
    // The low byte holds the DOS attributes such as read-only, hidden and directory.
    info.external_fa = data.dwFileAttributes & 0xFF;
    return info;
}

bool OpenEntry(zipFile zf, const std::string& name, const zip_fileinfo& info, bool large) {
    bool ascii = true;
    // ASCII names read the same in UTF-8 and the ANSI code pages, so the flag is set only when a
    // byte is 0x80 or above. The unsigned type matters: as signed char such bytes would be
    // negative and pass for ASCII.
    for (unsigned char c : name) ascii = ascii && c < 0x80;
    // Negative window bits select raw deflate data without a zlib header, as the zip format stores
    // it.
    return zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                   nullptr, 0, 0, ascii ? 0 : kUtf8NameFlag, large ? 1 : 0) == ZIP_OK;
}

bool CopyFileIntoEntry(zipFile zf, const std::wstring& path, Progress& progress) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(kChunk);
    bool ok = true;
    DWORD got = 0;
    // ReadFile succeeds with zero bytes at the end of the file, which leaves ok true; a read error
    // ends the loop with ok false.
    while ((ok = ReadFile(file, buffer.data(), kChunk, &got, nullptr) != FALSE) && got > 0) {
        if (zipWriteInFileInZip(zf, buffer.data(), got) != ZIP_OK) {
            ok = false;
            break;
        }
        progress.Add(got);
    }
    CloseHandle(file);
    return ok;
}

bool AddFile(zipFile zf, const std::wstring& path, const std::string& entryName, Progress& progress) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    unsigned long long size = ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    // Whether the entry uses zip64 has to be settled before its data is written. 0xFFFFFFFF is
    // itself the zip64 marker in the 32-bit size field, so that size already counts as large;
    // 0xFFFFFFFE does not.
    if (!OpenEntry(zf, entryName, EntryInfo(data), size >= 0xFFFFFFFFull)) return false;
    bool copied = CopyFileIntoEntry(zf, path, progress);
    // The entry is closed even when copying failed, so that the archive can still be finished by
    // CloseZip.
    return zipCloseFileInZip(zf) == ZIP_OK && copied;
}

bool AddFolderEntry(zipFile zf, const std::wstring& path, const std::string& entryName) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // The trailing slash is what marks a folder when the archive is unpacked; the entry gets no
    // data.
    return OpenEntry(zf, entryName + "/", EntryInfo(data), false) && zipCloseFileInZip(zf) == ZIP_OK;
}

// One entry to be written: path is the source on disk, entryName the UTF-8 name with forward
// slashes. isFolder is set just for folders that contribute no other entry.
struct FolderItem {
    std::wstring path;
    std::string entryName;
    bool isFolder;
};

// Files of the folder tree, and the folders that hold nothing, so that an
// unpacked archive has the same shape; sums the file sizes.
void CollectFolder(const std::wstring& folder, const std::string& prefix, std::vector<FolderItem>& items,
                   unsigned long long& total) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // Remembered to tell afterwards whether this folder or anything below it added an item.
    size_t before = items.size();
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Without this the recursion would re-enter the same folder through "." and climb out
            // of it through "..".
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            std::string entry = (prefix.empty() ? "" : prefix + "/") + WideToUtf8(name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                CollectFolder(path, entry, items, total);
            } else {
                items.push_back({path, entry, false});
                total += ((unsigned long long)found.nFileSizeHigh << 32) | found.nFileSizeLow;
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // With "a" holding just an empty "b", the inner call adds "a/b" and so "a" needs no entry of
    // its own. The top folder has an empty prefix when its name is not kept, and then gets no
    // entry.
    if (items.size() == before && !prefix.empty()) items.push_back({folder, prefix, true});
}

// With a slash left at the end, LastComponent would return an empty name and ZipFolder would lose
// the folder name it was asked to keep.
std::wstring WithoutTrailingSlash(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

extern "C" int ZipOneFile(const wchar_t* filePath, const wchar_t* zipPath, const wchar_t* entryName,
                          _tagZipCreationFlags flag, ZipProgressProc progressProc, const char* comment) {
    if (!filePath || !*filePath || !zipPath || !*zipPath) return 0;
    std::wstring name = entryName && *entryName ? std::wstring(entryName) : LastComponent(filePath);
    std::wstring relative;
    // The same check as in unpacking, so an entry name given here is one that UnZipAllFile
    // accepts.
    if (!ToSafeRelativePath(name, relative)) return 0;
    std::string entry = WideToUtf8(relative);
    // Zip names use forward slashes. Replacing single bytes is sound in UTF-8, where the bytes of
    // multi-byte characters are all 0x80 or above.
    for (char& c : entry) c = c == '\\' ? '/' : c;

    WIN32_FILE_ATTRIBUTE_DATA data;
    // Done before OpenZip, so that a missing source file neither creates an archive nor empties an
    // existing one.
    if (!GetFileAttributesExW(filePath, GetFileExInfoStandard, &data)) return 0;
    Progress progress = {progressProc, 0, ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow};

    zipFile zf = OpenZip(zipPath, flag);
    if (!zf) return 0;
    bool added = AddFile(zf, filePath, entry, progress);
    // Runs even if adding failed, since closing writes the central directory and releases the
    // handle. The results are combined afterwards, so neither call is skipped.
    bool closed = CloseZip(zf, flag, comment);
    return added && closed ? 1 : 0;
}

extern "C" int ZipFolder(const wchar_t* folderPath, const wchar_t* zipPath, int keepFolderName,
                         _tagZipCreationFlags flag, ZipProgressProc progressProc, const char* comment) {
    if (!folderPath || !*folderPath || !zipPath || !*zipPath) return 0;
    std::wstring folder = WithoutTrailingSlash(folderPath);
    DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) return 0;

    std::vector<FolderItem> items;
    Progress progress = {progressProc, 0, 0};
    // The walk ends before the archive is opened: an archive newly created inside the folder is
    // not collected, and the total is known before the first progress call. For "C:\data\in" a
    // file is named "in/a.txt" with the folder name kept, "a.txt" without.
    CollectFolder(folder, keepFolderName ? WideToUtf8(LastComponent(folder)) : std::string(), items,
                  progress.total);

    zipFile zf = OpenZip(zipPath, flag);
    if (!zf) return 0;
    bool added = true;
    for (const FolderItem& item : items) {
        // Folder entries carry no bytes and leave the progress alone.
        added = item.isFolder ? AddFolderEntry(zf, item.path, item.entryName)
                              : AddFile(zf, item.path, item.entryName, progress);
        if (!added) break;
    }
    bool closed = CloseZip(zf, flag, comment);
    return added && closed ? 1 : 0;
}
