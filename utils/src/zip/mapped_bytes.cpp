#include "zip/mapped_bytes.h"

#include <windows.h>

namespace qel_internal {

namespace {

// How many times the address range is sought again when another thread takes
// it between its reservation and its use.
const int kPlacingAttempts = 3;

bool ReadExactly(HANDLE file, unsigned long long offset, char* bytes, DWORD size) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return size == 0 || (ReadFile(file, bytes, size, &read, &at) && read == size);
}

// Views and allocations start on the allocation granularity, so the view
// covers the whole granules from start and the bytes after them (less than
// a granule) are read into committed, zeroed memory placed right after it.
char* Place(HANDLE file, HANDLE mapping, unsigned long long start, SIZE_T viewSize, DWORD restSize,
            SIZE_T restAllocation) {
    for (int attempt = 0; attempt < kPlacingAttempts; ++attempt) {
        char* base = static_cast<char*>(VirtualAlloc(nullptr, viewSize + restAllocation, MEM_RESERVE, PAGE_NOACCESS));
        if (!base) return nullptr;
        VirtualFree(base, 0, MEM_RELEASE);
        if (!MapViewOfFileEx(mapping, FILE_MAP_COPY, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                             viewSize, base))
            continue;
        char* rest = static_cast<char*>(
            VirtualAlloc(base + viewSize, restAllocation, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (rest && ReadExactly(file, start + viewSize, rest, restSize)) return base;
        UnmapViewOfFile(base);
        if (rest) {
            VirtualFree(rest, 0, MEM_RELEASE);
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

char* MapWithZeroTail(const wchar_t* path, unsigned long long offset, unsigned size, unsigned zeroTail) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const unsigned long long granule = system.dwAllocationGranularity;
    const unsigned long long start = offset - offset % granule;
    const unsigned long long span = offset + size - start;
    const SIZE_T viewSize = static_cast<SIZE_T>(span / granule * granule);
    const DWORD restSize = static_cast<DWORD>(span - viewSize);
    if (viewSize == 0 || viewSize != span / granule * granule) return nullptr;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    char* base = mapping ? Place(file, mapping, start, viewSize, restSize, restSize + zeroTail) : nullptr;
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
    return base ? base + (offset - start) : nullptr;
}

bool ReleaseMapped(void* bytes) {
    MEMORY_BASIC_INFORMATION region;
    if (!bytes || VirtualQuery(bytes, &region, sizeof region) != sizeof region || region.Type != MEM_MAPPED)
        return false;
    // The view ends where the regions of its allocation end; the rest of the
    // bytes and the zero tail follow it.
    char* const view = static_cast<char*>(region.AllocationBase);
    char* end = view;
    while (VirtualQuery(end, &region, sizeof region) == sizeof region && region.AllocationBase == view)
        end += region.RegionSize;
    UnmapViewOfFile(view);
    VirtualFree(end, 0, MEM_RELEASE);
    return true;
}

}  // namespace qel_internal
