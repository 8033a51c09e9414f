// Reading zip archives (packages, save packages) through minizip with wide
// paths: entries found by name without regard to case, read whole into
// memory or streamed to a file in fixed blocks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zip/folder_maker.h"
#include "zip_entry_index.h"

namespace qel_internal {

struct ZipEntryInfo {
    std::string rawName;   // bytes as stored in the archive
    std::wstring name;     // rawName as text, separators as stored
    unsigned long long size = 0;
    bool isFolder = false;
};

class ZipReader {
public:
    // Extraction streams entries in blocks of this size,
    static const unsigned kBlockSize = 16384;
    // writes them in pieces of up to this many blocks,
    static const unsigned kBlocksPerWrite = 16;
    // and reads their raw bytes in pieces of this size.
    static const unsigned kRawPieceSize = 256 * 1024;

    explicit ZipReader(const wchar_t* path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    bool EntryCount(unsigned long long& count);
    bool First();
    bool Next();
    // Makes the entry of that name (UTF-8, case ignored) the current one.
    bool Locate(const wchar_t* name);
    bool CurrentInfo(ZipEntryInfo& info);
    // The current entry's bytes in a buffer from malloc of exactly its size
    // plus zeroTail zero bytes; null for an empty entry or a failed read
    // (checksum included).
    void* ReadCurrent(unsigned& size, unsigned zeroTail = 0);
    // Where the current entry's bytes lie in the file when it is stored as
    // it stands (neither compressed nor encrypted) and its local header
    // reads; its checksum is left to the caller.
    bool CurrentStoredSpan(unsigned long long& offset, unsigned& size, unsigned long& crc);
    // Writes the current entry to target (created or replaced) and gives it
    // the entry's time; afterBlock runs once per block, after the write that
    // holds it. An entry whose bytes differ from its declared size or
    // checksum fails, and a failed extraction leaves no file behind.
    bool ExtractCurrent(const std::wstring& target, const std::function<void()>& afterBlock);
    // Creates the folders above path, each folder once per archive; made,
    // when given, receives each folder this call created, outermost first.
    bool MakeParentFolders(const std::wstring& path, std::vector<std::wstring>* made = nullptr) {
        return folders_.MakeParentsOf(path, made);
    }

private:
    char* ReadStored(unsigned long long offset, unsigned size, unsigned long crc, unsigned zeroTail);

    void* file_ = nullptr;
    zip_io::CachedFile* raw_ = nullptr;  // the file under file_
    zip_io::ZipEntryIndex index_;
    FolderMaker folders_;
    char* piece_ = nullptr;  // kBlocksPerWrite blocks
    unsigned char* rawPiece_ = nullptr;
};

bool IsFolder(const std::wstring& path);

}  // namespace qel_internal
