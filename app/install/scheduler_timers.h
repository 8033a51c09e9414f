// The periods of the main window's four scheduling timers. qelSet.ini's
// [timers] section may shorten them (keys install, queue, uninstall and
// animate, in milliseconds) so that a test bench need not wait out the
// defaults; without it they are 2000, 1000, 500 and 200 ms.
#pragma once

#include <string>

// The period of timer 1 to 4 in the settings file `ini`; 0 for another id.
unsigned SchedulerTimerMs(const std::wstring& ini, int timerId);
