// zlib's CRC-32, the same value for the same bytes, several times faster on
// processors with carry-less multiplication: large stored entries (resource
// tables) are checked whole before they are used.
#pragma once

#include <cstddef>

namespace qel_internal {

// The CRC-32 of size bytes continued from crc, as crc32_z(crc, bytes, size).
unsigned long Crc32(unsigned long crc, const void* bytes, size_t size);

}  // namespace qel_internal
