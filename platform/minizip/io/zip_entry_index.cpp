#include "zip_entry_index.h"

#include <cstring>

namespace zip_io {

namespace {

// Longest name minizip's own look-up accepts and compares.
const size_t kMaxName = 256;

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& stored, const char* wanted, size_t wantedLength) {
    if (stored.size() != wantedLength) return false;
    for (size_t i = 0; i < wantedLength; ++i)
        if (FoldCase(stored[i]) != FoldCase(wanted[i])) return false;
    return true;
}

}  // namespace

void ZipEntryIndex::Build(unzFile zip) {
    built_ = true;
    char name[kMaxName + 1];
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        memset(name, 0, sizeof name);
        Entry entry;
        if (unzGetCurrentFileInfo64(zip, nullptr, name, kMaxName, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip, &entry.position) != UNZ_OK)
            return;
        entry.name = name;
        entries_.push_back(entry);
    }
}

bool ZipEntryIndex::Locate(unzFile zip, const char* name) {
    if (!zip || !name) return false;
    const size_t length = strlen(name);
    if (length >= kMaxName) return false;
    if (!built_) {
        // The walk moves the current entry; a failed look-up must not.
        unz64_file_pos current;
        const bool hadCurrent = unzGetFilePos64(zip, &current) == UNZ_OK;
        Build(zip);
        if (hadCurrent) unzGoToFilePos64(zip, &current);
    }
    for (Entry& entry : entries_)
        if (SameName(entry.name, name, length)) return unzGoToFilePos64(zip, &entry.position) == UNZ_OK;
    return false;
}

}  // namespace zip_io
