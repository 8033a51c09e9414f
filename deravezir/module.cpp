/*
 * Holds the module's handle and an interlocked count of the reasons to stay loaded, and works out
 * the module's path from that handle.
 */
#include "module.h"

#include <vector>

namespace deravezir {

namespace {
HMODULE g_module = nullptr;
volatile LONG g_locks = 0;
}  // namespace

void SetModuleHandle(HMODULE module) { g_module = module; }

HMODULE ModuleHandle() { return g_module; }

std::wstring ModulePath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        // A length equal to the buffer size means the path was cut, so the buffer doubles from 260
        // up to 33280 characters.
        if (n < path.size()) return std::wstring(path.data(), n);
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

void LockModule() { InterlockedIncrement(&g_locks); }

void UnlockModule() { InterlockedDecrement(&g_locks); }

bool ModuleIsLocked() { return InterlockedCompareExchange(&g_locks, 0, 0) != 0; }

}  // namespace deravezir
