// minizip over the shared read layer, so wide (Chinese) paths open.
#include "zip/zip_reader.h"

#include "zip/crc32_fold.h"
#include "zip/entry_stream.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include <minizip/unzip.h>
#include <zlib.h>

#include "zip_file_io.h"

namespace qel_internal {

namespace {

const unsigned long kUtf8NameFlag = 1u << 11;

std::wstring NameText(const std::string& raw, unsigned long flags) {
    if (raw.empty()) return std::wstring();
    // Names marked UTF-8, or that read as UTF-8, are UTF-8; older archives
    // carry names in the ANSI code page.
    UINT codePage = CP_UTF8;
    // An unmarked name is tested strictly: a byte sequence that is not valid UTF-8 makes the call
    // return 0, and the name is read in the ANSI code page instead. A marked name is converted
    // leniently, with invalid bytes replaced.
    DWORD strict = (flags & kUtf8NameFlag) ? 0 : MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(codePage, strict, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        strict = 0;
        n = MultiByteToWideChar(codePage, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
        if (n <= 0) return std::wstring();
    }
    std::wstring text(n, L'\0');
    MultiByteToWideChar(codePage, strict, raw.data(), static_cast<int>(raw.size()), &text[0], n);
    return text;
}

std::string ToUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the terminator, so 1 means an empty text and 0 a failure.
    if (n <= 1) return std::string();
    std::string utf8(n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    return utf8;
}

void SetEntryTime(HANDLE file, unsigned long dosDate) {
    FILETIME local, utc;
    // The high word holds the DOS date and the low word the time, in local time, while SetFileTime
    // takes UTC. A date that cannot be converted leaves the file's times as they are.
    if (!DosDateTimeToFileTime(HIWORD(dosDate), LOWORD(dosDate), &local)) return;
    if (!LocalFileTimeToFileTime(&local, &utc)) return;
    SetFileTime(file, &utc, &utc, &utc);
}

}  // namespace

// file_ is minizip's handle and raw_ the file under it, for reads that go past minizip. The other
// methods test file_ before using it, so a failed open shows up as their failure.
ZipReader::ZipReader(const wchar_t* path) { file_ = zip_io::OpenForReading(path, &raw_); }

ZipReader::~ZipReader() {
    if (file_) unzClose(file_);
    // Both buffers are allocated by the first ExtractCurrent and may still be null here, which
    // free accepts.
    free(piece_);
    free(rawPiece_);
}

bool ZipReader::EntryCount(unsigned long long& count) {
    unz_global_info64 info;
    if (!file_ || unzGetGlobalInfo64(file_, &info) != UNZ_OK) return false;
    count = info.number_entry;
    return true;
}

bool ZipReader::First() { return file_ && unzGoToFirstFile(file_) == UNZ_OK; }

bool ZipReader::Next() { return file_ && unzGoToNextFile(file_) == UNZ_OK; }

bool ZipReader::Locate(const wchar_t* name) {
    if (!file_ || !name) return false;
    std::string utf8 = ToUtf8(name);
    return !utf8.empty() && index_.Locate(file_, raw_, utf8.c_str());
}

bool ZipReader::CurrentInfo(ZipEntryInfo& entry) {
    unz_file_info64 info;
    // The first query gives the name's length and the second fetches the name into a buffer of
    // that size.
    if (!file_ || unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(file_, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
        return false;
    entry.rawName.assign(name.data(), info.size_filename);
    entry.name = NameText(entry.rawName, info.flag);
    entry.size = info.uncompressed_size;
    // Zip has no separate folder entry type; a trailing separator in the name is what marks one.
    const char last = entry.rawName.empty() ? '\0' : entry.rawName.back();
    entry.isFolder = last == '/' || last == '\\';
    return true;
}

// Stored bytes come straight from the file, each piece's checksum taken
// while the piece is still in the processor's cache.
char* ZipReader::ReadStored(unsigned long long offset, unsigned size, unsigned long crc, unsigned zeroTail) {
    const unsigned kPiece = 1u << 20;
    // Zeroed memory is needed just for the tail, since the reads overwrite everything before it.
    char* bytes = static_cast<char*>(zeroTail ? calloc(size + zeroTail, 1) : malloc(size));
    unsigned long sum = 0;
    for (unsigned done = 0; bytes && done < size;) {
        const unsigned n = size - done < kPiece ? size - done : kPiece;
        if (!zip_io::ReadAt(raw_, offset + done, bytes + done, n)) break;
        sum = Crc32(sum, bytes + done, n);
        done += n;
        // This is the single successful way out: all bytes read and the checksum equal. A short
        // read, a wrong sum or a failed allocation leaves the loop and ends at the free below. An
        // entry of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB.
        if (done == size && sum == crc) return bytes;
    }
    free(bytes);
    return nullptr;
}

void* ZipReader::ReadCurrent(unsigned& size, unsigned zeroTail) {
    ZipEntryInfo info;
    // Empty entries and those above 2 GiB - 1 give null, as failures do, and size is then left
    // unchanged. A returned block comes from malloc or calloc and belongs to the caller.
    if (!CurrentInfo(info) || info.size == 0 || info.size > 0x7FFFFFFFull) return nullptr;
    unsigned long long offset = 0;
    unsigned stored = 0;
    unsigned long crc = 0;
    // Once an entry qualifies as stored, a failed read is final; it is not tried again through
    // minizip.
    if (CurrentStoredSpan(offset, stored, crc)) {
        char* bytes = ReadStored(offset, stored, crc, zeroTail);
        if (bytes) size = stored;
        return bytes;
    }
    if (unzOpenCurrentFile(file_) != UNZ_OK) return nullptr;
    const unsigned total = static_cast<unsigned>(info.size);
    char* bytes = static_cast<char*>(zeroTail ? calloc(total + zeroTail, 1) : malloc(total));
    unsigned done = 0;
    while (bytes && done < total) {
        // A call may return fewer bytes than asked for; 0 is the end of the data and a negative
        // value an error.
        int n = unzReadCurrentFile(file_, bytes + done, total - done);
        if (n <= 0) break;
        done += static_cast<unsigned>(n);
    }
    // Closing after a complete read also checks the entry's CRC.
    const bool whole = unzCloseCurrentFile(file_) == UNZ_OK && done == total;
    if (!bytes || !whole) {
        free(bytes);
        return nullptr;
    }
    size = total;
    return bytes;
}

bool ZipReader::CurrentStoredSpan(unsigned long long& offset, unsigned& size, unsigned long& crc) {
    const unsigned long kEncrypted = 1;
    unz_file_info64 info;
    // The span is given out only when the bytes in the file are the entry's content itself: not
    // compressed, not encrypted, not empty, and with both sizes equal.
    if (!file_ || unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.compression_method != 0 || (info.flag & kEncrypted) || info.uncompressed_size == 0 ||
        info.uncompressed_size > 0x7FFFFFFFull || info.compressed_size != info.uncompressed_size)
        return false;
    // The data starts after a local header whose length varies, so the entry is opened just to let
    // minizip work out the position, which has to be read before closing.
    if (unzOpenCurrentFile(file_) != UNZ_OK) return false;
    offset = unzGetCurrentFileZStreamPos64(file_);
    unzCloseCurrentFile(file_);
    size = static_cast<unsigned>(info.uncompressed_size);
    crc = info.crc;
    return true;
}

bool ZipReader::ExtractCurrent(const std::wstring& target, const std::function<void()>& afterBlock) {
    unz_file_info64 info;
    if (!file_ || unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The buffers stay with the reader, so later entries reuse them.
    if (!piece_) piece_ = static_cast<char*>(malloc(kBlockSize * kBlocksPerWrite));
    if (!rawPiece_) rawPiece_ = static_cast<unsigned char*>(malloc(kRawPieceSize));
    if (!piece_ || !rawPiece_ || !folders_.MakeParentsOf(target)) return false;
    // The entry is opened before the target is created, so an unreadable entry leaves an existing
    // file at that path untouched.
    EntryStream entry(file_, raw_, rawPiece_, kRawPieceSize);
    if (!entry.IsOpen()) return false;
    HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    // Blocks are inflated into one piece and written together: under Wine a
    // write costs well beyond its system call.
    for (bool ended = false; ok && !ended;) {
        unsigned blocks = 0, filled = 0;
        for (; blocks < kBlocksPerWrite; ++blocks) {
            // Each read adds at most kBlockSize bytes and there are at most kBlocksPerWrite reads,
            // so filled stays within the piece even though short blocks are packed together.
            const int n = entry.Read(piece_ + filled, kBlockSize);
            ok = n >= 0;
            // Both 0 and -1 end the loop, but only 0 leaves ok true, so the bytes gathered before
            // a regular end are still written and those before a failure are dropped.
            ended = n <= 0;
            if (ended) break;
            filled += static_cast<unsigned>(n);
        }
        DWORD written = 0;
        ok = ok && (filled == 0 || (WriteFile(out, piece_, filled, &written, nullptr) && written == filled));
        // The callback runs once for each block, after the write that contains it has succeeded;
        // an empty entry creates an empty file without calling it.
        for (unsigned i = 0; ok && afterBlock && i < blocks; ++i) afterBlock();
    }
    // The time is set after the last write, which would otherwise change it again.
    if (ok) SetEntryTime(out, info.dosDate);
    CloseHandle(out);
    // The handle was opened without sharing, so the partial file can be deleted only once it is
    // closed.
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing path must
    // be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace qel_internal
