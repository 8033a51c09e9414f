/*
 * Turns successive engine polls into changes for a task row. Poll picks the state text and
 * percent, lets a final state override both, and measures the speed last, because the report needs
 * the byte count of the previous poll. The poller carries counts and times from call to call, so
 * each transfer needs its own, fed in time order. It touches neither row nor engine; the caller
 * carries out the outcome.
 */
#include "tasks/download_progress.h"

#include <cwchar>

namespace {

const int kConnectingPollLimit = 60;  // about 30 s of "正在连接"

std::wstring Format(const wchar_t* format, double a, double b, double speed, bool megabytes) {
    // The flag must match the format: "%.2f" reads a double and "%d" an int.
    wchar_t text[128];
    if (megabytes) swprintf(text, 128, format, a, b, speed);
    else swprintf(text, 128, format, a, b, static_cast<int>(speed));
    return text;
}

}  // namespace

std::wstring ProgressText(uint64_t done, uint64_t total, uint64_t speed) {
    // Bytes per millisecond equal KB/s, so 1000 still shows as KB/S and 2500 as 2.50 MB/S.
    const bool mb = speed > 1000;
    const double s = mb ? speed / 1000.0 : static_cast<double>(speed);
    const double d = static_cast<double>(done), t = static_cast<double>(total);
    if (total >= 1000000000ull && done >= 1000000000ull)
        return Format(mb ? L" %.2fG / %.2fG    ( %.2f MB/S ) " : L" %.2fG / %.2fG    ( %d KB/S ) ", d / 1e9, t / 1e9,
                      s, mb);
    if (total >= 1000000000ull)
        return Format(mb ? L" %.1fM / %.2fG    ( %.2f MB/S ) " : L" %.1fM / %.2fG    ( %d KB/S ) ", d / 1e6, t / 1e9,
                      s, mb);
    if (total >= 1000000ull)
        return Format(mb ? L" %.1fM / %.1fM    ( %.2f MB/S ) " : L" %.1fM / %.1fM    ( %d KB/S ) ", d / 1e6, t / 1e6,
                      s, mb);
    return Format(mb ? L" %.1fK / %.1fK    ( %.2f MB/S ) " : L" %.1fK / %.1fK    ( %d KB/S ) ", d / 1e3, t / 1e3, s,
                  mb);
}

PollOutcome DownloadPoller::Poll(const EnginePoll& poll) {
    PollOutcome out;
    total_ = poll.total;
    switch (poll.state) {
    case 0:
        out.state = L"正在连接";
        // Counts connecting polls in a row; the 61st asks for a restart and the count begins anew.
        if (++connectingPolls_ > kConnectingPollLimit) {
            connectingPolls_ = 0;
            out.restart = true;
        }
        break;
    case 2:
        reported_ = paused_ = false;
        out.state = L"正在下载";
        connectingPolls_ = 0;
        if (lastDownloadingPoll_) downloadMs_ += poll.now - lastDownloadingPoll_;
        lastDownloadingPoll_ = poll.now;
        break;
    case 10:
        // Only the change into the pause counts, not each poll during it; a downloading poll arms
        // it again.
        if (!paused_) ++pauses_;
        out.state = L"下载暂停";
        connectingPolls_ = 0;
        paused_ = true;
        break;
    }
    if (poll.total) {
        out.setPercent = true;
        out.percent = static_cast<int>(poll.completed * 100 / poll.total);
    }
    if (poll.state == 11 || poll.state == 12) {
        out.state = poll.state == 11 ? L"下载完成,等待安装" : L"下载失败";
        out.finished = poll.state == 11;
        connectingPolls_ = 0;
        out.setPercent = true;
        out.percent = 0;
        // One report per run: later polls in a final state stay silent until a downloading poll
        // clears the flag.
        if (!reported_) {
            out.report = poll.state == 11 ? 1 : 0;
            receivedBeforeReport_ = lastReceived_;
        }
        reported_ = true;
    }
    MeasureSpeed(poll, out);
    return out;
}

// The shown speed is the mean of this poll's sample and the three before.
void DownloadPoller::MeasureSpeed(const EnginePoll& poll, PollOutcome& out) {
    bool measured = lastReceived_ && lastPoll_;
    if (measured) {
        // A received count that fell gives 0, where the unsigned subtraction would wrap.
        uint64_t got = poll.received > lastReceived_ ? poll.received - lastReceived_ : 0;
        // The added millisecond rules out a division by zero: 50000 bytes in 499 ms give 100.
        lastSample_ = got / (static_cast<uint32_t>(poll.now - lastPoll_) + 1ull);
        // The samples start at 0, so a first sample of 400 shows as 100.
        uint64_t shown = (lastSample_ + samples_[0] + samples_[1] + samples_[2]) / 4;
        out.setDetail = true;
        out.detail = ProgressText(poll.completed, poll.total, shown);
        if (lastSample_ > highest_) highest_ = lastSample_;
    }
    samples_[0] = samples_[1];
    samples_[1] = samples_[2];
    samples_[2] = lastSample_;
    lastPoll_ = poll.now;
    lastReceived_ = poll.received;
}
