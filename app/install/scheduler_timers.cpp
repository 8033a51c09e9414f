#include "install/scheduler_timers.h"

#include <windows.h>

unsigned SchedulerTimerMs(const std::wstring& ini, int timerId) {
    struct Timer {
        const wchar_t* key;
        unsigned defaultMs;
    };
    static const Timer kTimers[] = {{L"install", 2000}, {L"queue", 1000}, {L"uninstall", 500}, {L"animate", 200}};
    if (timerId < 1 || timerId > 4) return 0;
    const Timer& timer = kTimers[timerId - 1];
    const UINT ms = GetPrivateProfileIntW(L"timers", timer.key, static_cast<INT>(timer.defaultMs), ini.c_str());
    // Only a shorter period is taken: a bench speeds the road up, nothing
    // slows it down, and a period near zero would flood the message queue.
    return ms >= 10 && ms <= timer.defaultMs ? ms : timer.defaultMs;
}
