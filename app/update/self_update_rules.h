// Pure parts of the self-update: reading the update service's reply,
// comparing versions and checking the downloaded setup against what the
// service announced, apart from the dialog and its threads.
#pragma once

#include <string>

// The result of one update check.
struct UpdateInfo {
    int has_update = 0;
    std::wstring version;
    std::wstring path;
    std::wstring note;
    // What the service announced of the setup: its size in bytes (0 when not
    // announced) and its MD5 as hex (empty when not announced).
    unsigned long long size = 0;
    std::wstring md5;
};

// The reply's first row, read as JSON or, when that fails, as gzip or zlib
// compressed JSON; fields that are missing or of another kind stay empty.
UpdateInfo ParseUpdateReply(const unsigned char* data, int size);

// Whether `offered` names a newer version than `current`, comparing the
// dot-separated parts as numbers (4.10 is newer than 4.9). A text that is
// empty or not made of numbers offers nothing.
bool IsNewerVersion(const std::wstring& current, const std::wstring& offered);

// Whether the file at `path` has the announced size and MD5 (both must be
// announced; the digest compares without regard to case).
bool SetupMatchesAnnouncement(const std::wstring& path, const UpdateInfo& announced);

// The downloaded setup may run only when it matches the announcement; a
// setup that does not is deleted so it is never started later by hand.
// True when it matches.
bool KeepSetupWhenAnnounced(const std::wstring& path, const UpdateInfo& announced);

// The self-update download's speed text, one sample per query of the
// engine: bytes per millisecond (counted as KB/S) since the previous query,
// shown as the average of this sample and the three before it. Empty until
// two queries in a row have seen received bytes.
class UpdateSpeedMeter {
public:
    std::wstring Sample(unsigned long long received, unsigned tick);

private:
    unsigned long long older_[3] = {0, 0, 0};  // newest first
    unsigned long long latest_ = 0;
    unsigned long long previousReceived_ = 0;
    unsigned previousTick_ = 0;
};
