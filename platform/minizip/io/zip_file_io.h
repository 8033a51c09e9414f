// Opening zip archives for reading through minizip with wide paths, over a
// read cache of our own: minizip reads every header field separately, which
// costs a system call each through the plain Win32 file functions.
#pragma once

#include <minizip/unzip.h>

namespace zip_io {

// More entries than any real package has; a larger count is refused before
// anything is read, so hostile archives cannot make us walk for long.
const unsigned long long kMaxEntries = 100000;

// The archive opened for reading (shared for reading only, as minizip's own
// Win32 layer does), or null when it cannot be opened, is no zip archive or
// declares more than kMaxEntries entries.
unzFile OpenForReading(const wchar_t* path);

}  // namespace zip_io
