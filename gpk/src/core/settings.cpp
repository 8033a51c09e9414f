#include "core/settings.h"

#include <windows.h>

#include <cstdlib>

namespace qel_gpk {
namespace {

// Read at each use from the process's own environment, so a test may
// change it while the library is loaded.
int FromEnvironment(const wchar_t* name, int fallback) {
    wchar_t value[32] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 32);
    if (n == 0 || n >= 32) return fallback;
    const int parsed = _wtoi(value);
    return parsed > 0 ? parsed : fallback;
}

}  // namespace

int QueryIdleMs() { return FromEnvironment(L"QEL_GPK_QUERY_IDLE_MS", 20000); }
int LongIdleMs() { return FromEnvironment(L"QEL_GPK_LONG_IDLE_MS", 600000); }
int BusyRoundMs() { return FromEnvironment(L"QEL_GPK_BUSY_ROUND_MS", 500); }

}  // namespace qel_gpk
