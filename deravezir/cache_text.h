// The text form of the names kept in the icon cache: each two-byte character
// of the thread's ANSI code page is stored as its UTF-16 unit in three
// UTF-8-style bytes, single bytes as they are.
#pragma once

namespace deravezir {

// Both write at most outSize - 1 bytes and a terminator, whole characters
// only, and return the bytes written without the terminator; -1 for a
// missing buffer, a size of 0 or less, or an empty text. A length of 0 takes
// the whole zero-terminated text.
int AnsiToCacheText(char* out, int outSize, const char* text, int length);
int CacheTextToAnsi(char* out, int outSize, const char* text, int length);

}  // namespace deravezir
