// What this process learnt about the packages it drew lately: the kind of
// each file and the finished icons made from its stored icon bytes. The
// shell is told not to cache the icons (GIL_DONTCACHE), so it asks again at
// every repaint of a folder; decoding and scaling the same bytes each time
// cost more than the rest of a request. A file counts as the same while its
// path and its fast checksum (the cache's FileID) are, as the database itself
// has it; icons are reused only for the very bytes they were made from, so
// the stored row stays what decides the icon.
#pragma once

#include <windows.h>

namespace deravezir {

// The kind IsApkOrGpkFile gave for the file as it was, or 0 when unknown.
int RecentKind(const wchar_t* path, unsigned fileId);
void RememberKind(const wchar_t* path, unsigned fileId, int kind);

// 1 with new icons equal to the ones kept for this file and these icon
// bytes; 0 (nothing handed out) when none are kept or they were made from
// other bytes.
int RecentIcons(const wchar_t* path, unsigned fileId, const unsigned char* bytes, unsigned count, HICON* large,
                HICON* small);
// Keeps copies of the icons made from the bytes; the icons stay the caller's.
void RememberIcons(const wchar_t* path, unsigned fileId, const unsigned char* bytes, unsigned count, HICON large,
                   HICON small);

// Frees everything kept, for when the module may unload.
void ForgetRecentIcons();

}  // namespace deravezir
