/*
 * Closes the new thread's handle at once, which lets the thread run on but leaves nothing to join.
 */
#include "helper/detached_thread.h"

#include <windows.h>
#include <process.h>

#include <cstdint>

bool StartDetachedThread(unsigned(__stdcall* proc)(void*), void* argument) {
    const uintptr_t thread = _beginthreadex(nullptr, 0, proc, argument, 0, nullptr);
    if (!thread) return false;
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}
