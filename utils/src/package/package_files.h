// Counting what an unpacked package left in a folder.
#pragma once

#include <windows.h>

#include <string>

namespace qel_internal {

// Files below folder, sub-folders included; each file adds the low 32 bits
// of its size to sizeSum. A folder holding nothing counts 1 unless
// skipEmptyFolders is set. A signalled cancel event ends the walk of the
// folder being listed.
unsigned CountFolderFiles(const std::wstring& folder, unsigned long long& sizeSum, HANDLE cancelEvent,
                          bool skipEmptyFolders);

}  // namespace qel_internal
