// Process-wide values of the phone link, beside the frame's records: the
// lock of the installed-apps list and the flags and results that worker
// threads set and other threads poll.
#pragma once

#include <atomic>
#include <mutex>

// Every access to g_vecApps and its entries holds this lock, and never
// across a SendMessage.
extern std::mutex g_lockApps;

extern std::atomic<int> g_bDevicePropsRequested;  // the identity of this connection was read
extern std::atomic<int> g_bPhoneInfoPending;      // a getPhoneInfo attempt is under way
extern std::atomic<int> g_bAppListLoading;        // the app list is being fetched
// Results of the last pushGsvFile, pushGoogleFile and uninstallGoogle
// reply: their readers set 0 and poll; -1 when no reply could be read.
extern std::atomic<int> g_nAgentPushSaveResult;
extern std::atomic<int> g_nGsPushResult;
extern std::atomic<int> g_nGsUninstallResult;

// The lowest agent versionCode accepted.
constexpr int kMinAgentVersionCode = 430;
