/*
 * Defines the lock, flags and results shared between threads; every flag and result starts at
 * zero.
 */
#include "device/phone_link_state.h"

std::mutex g_lockApps;
std::atomic<int> g_bDevicePropsRequested{0};
std::atomic<int> g_bPhoneInfoPending{0};
std::atomic<int> g_bAppListLoading{0};
std::atomic<int> g_nAgentPushSaveResult{0};
std::atomic<int> g_nGsPushResult{0};
std::atomic<int> g_nGsUninstallResult{0};
