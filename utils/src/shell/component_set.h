// The shell components kept in the per-user "com" folder: one set of six
// file names per bitness of Windows, whichever build of the library runs.
#pragma once

#include "QelUtils.h"

namespace qel_internal {

typedef wchar_t ComponentName[64];

inline constexpr ComponentName kComponents32[6] = {
    L"QelIconOverlay.dll", L"QelDeraVezir.dll", L"QelNetm.dll",
    L"sqlite3.dll",        L"QelGpkm.dll",      L"QelUtils.dll"};
inline constexpr ComponentName kComponents64[6] = {
    L"QelIconOverlay_x64.dll", L"QelDeraVezir_x64.dll", L"QelNet_x64.dll",
    L"QelGpk_x64.dll",         L"QelUtils_x64.dll",     L"System.Data.SQLite.DLL"};

// Positions in a set.
enum ComponentSlot {
    kIconOverlaySlot = 0,
    kIconHandlerSlot = 1,
    kKeptSqliteSlot = 3,   // never replaced once present (32-bit set)
    kBesideLibrarySlot = 5  // taken from the library folder (32-bit set)
};

inline bool WindowsIs64Bit() { return sizeof(void*) == 8 || QelUtilsBase::IsWow64(); }

inline const ComponentName* ComponentsOfWindows() {
    return WindowsIs64Bit() ? kComponents64 : kComponents32;
}

}  // namespace qel_internal
