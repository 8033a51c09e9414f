// What a download thread makes of the engine's answers, poll by poll: the
// row's state and percent, the size and speed cue, when to restart a
// transfer that keeps connecting, and when to report the result.
#pragma once

#include <cstdint>
#include <string>

// " 1.5M / 3.0M    ( 120 KB/S ) ": done and total bytes, speed in bytes
// per millisecond (over 1000 shown in MB/S).
std::wstring ProgressText(uint64_t done, uint64_t total, uint64_t speed);

// One query of the engine.
struct EnginePoll {
    int state = 0;  // 0 connecting, 2 downloading, 10 paused, 11 finished, 12 failed
    uint64_t total = 0;
    uint64_t received = 0;
    uint64_t completed = 0;
    uint32_t now = 0;  // millisecond tick
};

// The changes one poll makes to the row record.
struct PollOutcome {
    const wchar_t* state = nullptr;  // null: unchanged
    bool setPercent = false;
    int percent = 0;
    bool setDetail = false;
    std::wstring detail;
    bool finished = false;  // downloading becomes 0
    bool restart = false;   // stop and start the transfer again
    int report = -1;        // statistics: 1 finished, 0 failed, -1 none
};

class DownloadPoller {
public:
    PollOutcome Poll(const EnginePoll& poll);

    // Figures of the result report.
    uint64_t totalSize() const { return total_; }
    uint32_t downloadSeconds() const { return downloadMs_ / 1000; }
    uint32_t pauseCount() const { return pauses_; }
    uint64_t highestSpeed() const { return highest_; }
    // Received bytes at the poll before the one that reported.
    uint64_t receivedBeforeReport() const { return receivedBeforeReport_; }

private:
    void MeasureSpeed(const EnginePoll& poll, PollOutcome& out);

    bool reported_ = false;
    int connectingPolls_ = 0;
    uint32_t downloadMs_ = 500;
    uint32_t lastDownloadingPoll_ = 0;
    uint32_t pauses_ = 0;
    bool paused_ = false;
    uint64_t highest_ = 0;
    uint64_t samples_[3] = {0, 0, 0};
    uint64_t lastSample_ = 0;
    uint32_t lastPoll_ = 0;
    uint64_t lastReceived_ = 0;
    uint64_t total_ = 0;
    uint64_t receivedBeforeReport_ = 0;
};
