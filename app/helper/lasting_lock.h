// A critical section for the whole run, kept as a function's static: its
// destructor does nothing, so a thread still running at the program's exit
// may yet take it.
#pragma once

#include <windows.h>

class LastingLock {
public:
    LastingLock() { InitializeCriticalSection(&m_section); }
    LastingLock(const LastingLock&) = delete;
    LastingLock& operator=(const LastingLock&) = delete;

    void Enter() { EnterCriticalSection(&m_section); }
    void Leave() { LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};
