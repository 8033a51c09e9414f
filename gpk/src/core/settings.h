// Waits of the library. The defaults are the product's; tests shorten them
// through environment variables so that a stalled double ends quickly.
#pragma once

namespace qel_gpk {

// Idle time-out of the device queries, " version" and " devices" (20000 ms;
// QEL_GPK_QUERY_IDLE_MS).
int QueryIdleMs();

// Idle time-out of installs, pushes and removals, and the bound of the
// wait through the USB engine (600000 ms; QEL_GPK_LONG_IDLE_MS).
int LongIdleMs();

// One round of the wait for another adb user to finish; 20 rounds at most
// (500 ms; QEL_GPK_BUSY_ROUND_MS).
int BusyRoundMs();
constexpr int kBusyRounds = 20;

// The kill-server command: never waits for the busy flag.
constexpr int kKillServerIdleMs = 2500;
constexpr int kNoIdleTimeout = -1;

}  // namespace qel_gpk
