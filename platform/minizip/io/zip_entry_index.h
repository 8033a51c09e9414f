// Finding entries of an open archive by name: the central directory is read
// once, on the first look-up, and every look-up then searches that list.
#pragma once

#include <minizip/unzip.h>

#include <string>
#include <vector>

namespace zip_io {

class ZipEntryIndex {
public:
    // Makes the first entry named name (UTF-8, ASCII letters compared
    // without regard to case, as minizip does) the archive's current entry.
    // Fails, leaving the current entry as it was, when there is none, when
    // the name is longer than minizip allows, or when a damaged directory
    // record comes before it.
    bool Locate(unzFile zip, const char* name);

private:
    struct Entry {
        std::string name;
        unz64_file_pos position;
    };

    void Build(unzFile zip);

    bool built_ = false;
    std::vector<Entry> entries_;
};

}  // namespace zip_io
