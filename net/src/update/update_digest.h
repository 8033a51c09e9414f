// What the update configuration says a downloaded file must be: its MD5
// ("md5", 32 hexadecimal digits) and its size in bytes ("size"), keys of the
// first row beside "version", "path" and "note".
#pragma once

#include <string>

namespace qel_net {

struct UpdateDigest {
    std::string md5;               // lower case; empty when the row gives none
    unsigned long long size = 0;   // 0 when the row gives none
};

// False when the text is not a configuration with a first row.
bool ParseUpdateDigest(const std::string& json, UpdateDigest& digest);
bool ReadUpdateDigest(const wchar_t* configPath, UpdateDigest& digest);
// True when the file has the digest's MD5 (which must be given) and, when
// the digest gives one, its size.
bool FileMatchesDigest(const wchar_t* path, const UpdateDigest& digest);

}  // namespace qel_net
