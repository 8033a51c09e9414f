// Opening zip archives for reading through minizip with wide paths, over a
// read cache of our own: minizip reads every header field separately, which
// costs a system call each through the plain Win32 file functions.
#pragma once

#include <minizip/unzip.h>

namespace zip_io {

// More entries than any real package has; a larger count is refused before
// anything is read, so hostile archives cannot make us walk for long.
const unsigned long long kMaxEntries = 100000;

// The file under an archive opened here. Minizip's handle owns it: it lives
// until unzClose.
struct CachedFile;

// The archive opened for reading (shared for reading only, as minizip's own
// Win32 layer does), or null when it cannot be opened, is no zip archive or
// declares more than kMaxEntries entries. file, when given, receives the file
// under it, for reads beside minizip.
unzFile OpenForReading(const wchar_t* path, CachedFile** file = nullptr);

// Reads straight from the file, past the cache: true when all size bytes
// at offset were read. Minizip hands data on in pieces of 16 KiB and reads
// each header field a byte at a time, which costs more than the data itself
// for a whole directory or a large entry.
bool ReadAt(CachedFile* file, unsigned long long offset, void* buffer, size_t size);
unsigned long long SizeOf(const CachedFile* file);

}  // namespace zip_io
