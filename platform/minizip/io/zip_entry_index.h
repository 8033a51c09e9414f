// Finding entries of an open archive by name: the central directory is read
// once, on the first look-up, and every look-up then searches that list.
#pragma once

#include <minizip/unzip.h>

#include <string>
#include <vector>

#include "zip_file_io.h"

namespace zip_io {

class ZipEntryIndex {
public:
    // Makes the first entry named name (UTF-8, ASCII letters compared
    // without regard to case, as minizip does) the archive's current entry.
    // Fails, leaving the current entry as it was, when there is none, when
    // the name is longer than minizip allows, or when a damaged directory
    // record comes before it. file is the file under zip (OpenForReading).
    bool Locate(unzFile zip, CachedFile* file, const char* name);

private:
    struct Entry {
        size_t nameAt;  // in names_
        size_t nameLength;
        unz64_file_pos position;
    };

    void Build(unzFile zip, CachedFile* file);
    bool ReadDirectory(unzFile zip, CachedFile* file);
    void Walk(unzFile zip);
    void Add(const char* name, size_t length, unz64_file_pos position);

    bool built_ = false;
    std::string names_;
    std::vector<Entry> entries_;
};

}  // namespace zip_io
