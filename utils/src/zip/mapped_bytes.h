// A stretch of a file used where it lies, through a view of the file,
// followed by zero bytes of memory that is ours: pages of a view cost far
// less than fresh pages filled by a read.
#pragma once

namespace qel_internal {

// The size bytes at offset of the file at path, writable (copy-on-write),
// followed by zeroTail zero bytes; null when the file cannot be opened or
// mapped, or does not reach offset + size.
char* MapWithZeroTail(const wchar_t* path, unsigned long long offset, unsigned size, unsigned zeroTail);

// Releases bytes from MapWithZeroTail; false, doing nothing, for any other
// memory.
bool ReleaseMapped(void* bytes);

}  // namespace qel_internal
