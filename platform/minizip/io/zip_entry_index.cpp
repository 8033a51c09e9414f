#include "zip_entry_index.h"

#include <cstring>
#include <memory>
#include <new>

namespace zip_io {

namespace {

// Longest name minizip's own look-up accepts and compares.
const size_t kMaxName = 256;

const unsigned long kRecordSignature = 0x02014b50;
const size_t kRecordSize = 46;
const unsigned long kTooLarge = 0xFFFFFFFFul;
const unsigned kZip64Field = 1;
// Minizip's count that means "walk until a record does not read".
const unsigned long long kUncounted = 0xffff;
// A directory (with what follows it) larger than this is walked instead.
const unsigned long long kMaxDirectoryBytes = 64ull << 20;

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* stored, const char* wanted, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(stored[i]) != FoldCase(wanted[i])) return false;
    return true;
}

unsigned Get16(const unsigned char* p) { return p[0] | p[1] << 8; }
unsigned long Get32(const unsigned char* p) {
    return static_cast<unsigned long>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<unsigned long>(p[3]) << 24;
}

// Minizip reads the zip64 values that the record's fixed fields mark as too
// large and steps over every other extra field by its declared length,
// which may point anywhere: true when all of those reads lie within size.
bool ExtraFieldsWithin(const unsigned char* bytes, size_t size, const unsigned char* record, size_t at,
                       size_t length) {
    const int zip64Values = (Get32(record + 24) == kTooLarge) + (Get32(record + 20) == kTooLarge) +
                            (Get32(record + 42) == kTooLarge);
    unsigned long long position = at;
    for (size_t done = 0; done < length;) {
        if (position > size || size - position < 4) return false;
        const unsigned id = Get16(bytes + position), dataSize = Get16(bytes + position + 2);
        position += 4;
        if (id == kZip64Field) {
            if (size - position < 8ull * zip64Values) return false;
            position += 8ull * zip64Values;
        } else {
            position += dataSize;
        }
        done += 4 + dataSize;
    }
    return true;
}

enum class RecordRead { Read, End, Unsure };

struct Record {
    const unsigned char* fields;
    const char* name;      // as minizip gives it: at most kMaxName bytes,
    size_t nameLength;     // up to the first zero byte
    size_t next;
};

// One directory record at `at` of the bytes that run from the directory to
// the end of the file. End where minizip's walk stops (no record there);
// Unsure where minizip would read past the end of the file, which it
// answers with zeros rather than failing: what it makes of such a record
// only its own walk can tell.
RecordRead ReadRecord(const unsigned char* bytes, size_t size, size_t at, Record& record) {
    if (at > size || size - at < kRecordSize) return RecordRead::Unsure;
    const unsigned char* fields = bytes + at;
    if (Get32(fields) != kRecordSignature) return RecordRead::End;
    const size_t nameLength = Get16(fields + 28), extraLength = Get16(fields + 30);
    const size_t nameRead = nameLength < kMaxName ? nameLength : kMaxName;
    const size_t nameAt = at + kRecordSize;
    if (size - nameAt < nameRead ||
        !ExtraFieldsWithin(bytes, size, fields, nameAt + nameLength, extraLength))
        return RecordRead::Unsure;
    record.fields = fields;
    record.name = reinterpret_cast<const char*>(bytes + nameAt);
    record.nameLength = strnlen(record.name, nameRead);
    record.next = nameAt + nameLength + extraLength + Get16(fields + 32);
    return RecordRead::Read;
}

bool SameRecord(const Record& record, const unz_file_info64& info, const char* name) {
    const unsigned char* f = record.fields;
    return Get16(f + 4) == info.version && Get16(f + 8) == info.flag && Get16(f + 10) == info.compression_method &&
           Get32(f + 12) == info.dosDate && Get32(f + 16) == info.crc && Get16(f + 28) == info.size_filename &&
           Get16(f + 30) == info.size_file_extra && Get16(f + 32) == info.size_file_comment &&
           strlen(name) == record.nameLength && memcmp(name, record.name, record.nameLength) == 0;
}

}  // namespace

void ZipEntryIndex::Add(const char* name, size_t length, unz64_file_pos position) {
    entries_.push_back(Entry{names_.size(), length, position});
    names_.append(name, length);
}

// The directory from its first record to the end of the file in one read,
// its records taken as minizip's walk takes them. False, with nothing
// decided, when that cannot be done: then the walk decides.
bool ZipEntryIndex::ReadDirectory(unzFile zip, CachedFile* file) {
    unz_global_info64 global;
    if (!file || unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
    if (unzGoToFirstFile(zip) != UNZ_OK) return true;  // not even the first record reads
    unz64_file_pos first;
    unz_file_info64 info;
    char firstName[kMaxName + 1] = {};
    if (unzGetFilePos64(zip, &first) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, firstName, kMaxName, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // Minizip's positions are counted from the start of the zip data; this
    // reads them as file offsets, which holds when the record found there is
    // the one minizip read (nothing stands before the zip data).
    const unsigned long long fileSize = SizeOf(file);
    if (first.pos_in_zip_directory >= fileSize || fileSize - first.pos_in_zip_directory > kMaxDirectoryBytes)
        return false;
    const size_t size = static_cast<size_t>(fileSize - first.pos_in_zip_directory);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    Record record;
    if (!bytes || !ReadAt(file, first.pos_in_zip_directory, bytes.get(), size) ||
        ReadRecord(bytes.get(), size, 0, record) != RecordRead::Read || !SameRecord(record, info, firstName))
        return false;
    size_t at = 0;
    for (unsigned long long i = 0;; ++i) {
        switch (ReadRecord(bytes.get(), size, at, record)) {
        case RecordRead::End: return true;
        case RecordRead::Unsure: return false;
        case RecordRead::Read: break;
        }
        Add(record.name, record.nameLength, unz64_file_pos{first.pos_in_zip_directory + at, i});
        if (global.number_entry != kUncounted && i + 1 == global.number_entry) return true;
        at = record.next;
    }
}

void ZipEntryIndex::Walk(unzFile zip) {
    char name[kMaxName + 1];
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        memset(name, 0, sizeof name);
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(zip, nullptr, name, kMaxName, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip, &position) != UNZ_OK)
            return;
        Add(name, strlen(name), position);
    }
}

void ZipEntryIndex::Build(unzFile zip, CachedFile* file) {
    built_ = true;
    if (ReadDirectory(zip, file)) return;
    names_.clear();
    entries_.clear();
    Walk(zip);
}

bool ZipEntryIndex::Locate(unzFile zip, CachedFile* file, const char* name) {
    if (!zip || !name) return false;
    const size_t length = strlen(name);
    if (length >= kMaxName) return false;
    if (!built_) {
        // Building moves the current entry; a failed look-up must not.
        unz64_file_pos current;
        const bool hadCurrent = unzGetFilePos64(zip, &current) == UNZ_OK;
        Build(zip, file);
        if (hadCurrent) unzGoToFilePos64(zip, &current);
    }
    for (const Entry& entry : entries_)
        if (entry.nameLength == length && SameName(names_.data() + entry.nameAt, name, length))
            return unzGoToFilePos64(zip, &entry.position) == UNZ_OK;
    return false;
}

}  // namespace zip_io
