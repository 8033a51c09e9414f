// Pure rules of installation: the row text of an install result and the
// scheduler's state changes, apart from threads and windows so they are
// tested on their own.
#pragma once

#include <string>

// The row's state text after InstallApkOrGpk returned `code` (not 1, not 22).
std::wstring InstallResultText(unsigned code);

// Timer 2's change of one in-progress row's state, its three steps in order:
// the new state, or empty when the row keeps its state.
std::wstring PromotedState(const std::wstring& state, int autoInstall, int phoneConnected);

// A row timer 1 may hand to the install worker.
bool IsQueuedForInstall(const std::wstring& state);

// A row switching auto-install off takes back: its new state, or empty.
std::wstring WithdrawnState(const std::wstring& state, int autoInstall);

// The fields of statistics event 403 besides the phone texts.
struct InstallStatistics {
    unsigned pendingCount = 0;  // pending-import entries plus one
    unsigned startTime = 0;
    unsigned duration = 0;
    std::string packageName, versionName, typeFound, result, appVersion;
    unsigned size = 0, versionCode = 0;
};

// The "+"-joined line of event 403, each text as a line field; `props` are
// the eleven phone texts in their order (install result text first).
std::string InstallStatisticsLine(const InstallStatistics& stat, const std::string (&props)[11]);
