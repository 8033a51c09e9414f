/*
 * Turns pieces of adb push output into "status|percent|task id" texts. ParsePushChunk sorts a
 * piece into a kind, and OnChunk updates the shared PushCounters by that kind and formats the
 * result. The counters belong to the caller and must outlive the tracker, so done can add up over
 * several files; total has to be set before the first text.
 */
#include "install/push_progress.h"

#include "core/text_codepage.h"

#include <cstdio>
#include <cstdlib>

namespace qel_gpk {
namespace {


bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string FormatSizeText(double bytes) {
    const char* unit = "B";
    if (bytes >= 1073741824.0) {
        bytes /= 1073741824.0;
        unit = "G";
    } else if (bytes >= 1048576.0) {
        bytes /= 1048576.0;
        unit = "M";
    } else if (bytes >= 1024.0) {
        bytes /= 1024.0;
        unit = "K";
    }
    char text[64];
    // Rounds only after the unit is chosen, so 1536 bytes read "2K" and 1048575 bytes read
    // "1024K", not "1M".
    snprintf(text, sizeof text, "%.0f%s", bytes, unit);
    return text;
}

PushChunk ParsePushChunk(const std::string& chunk) {
    const bool semicolon = Holds(chunk, ";");
    const bool rate = Holds(chunk, "KB/s");
    // The rate line wins over anything else in the same chunk, so an arrow or percentages read
    // together with it cannot hide the end.
    if (rate) return {kChunkFinal, 0};
    if (!semicolon) return {Holds(chunk, ">") ? kChunkArrow : kChunkSkip, 0};
    int percent = 0;
    size_t start = chunk.find(';') + 1;  // the first piece is not a percentage
    while (start <= chunk.size()) {
        size_t end = chunk.find(';', start);
        if (end == std::string::npos) end = chunk.size();
        const std::string piece = chunk.substr(start, end - start);
        if (Holds(piece, ".")) {
            const double value = strtod(piece.c_str(), nullptr);
            // Keeps the largest percentage, cut to a whole number: "x;12.50;47.90" gives 12, then
            // 47.
            if (value > percent) percent = static_cast<int>(value);
        }
        start = end + 1;
    }
    if (percent > 100) percent = 100;
    return {Holds(chunk, "100.00") ? kChunkFileDone : kChunkPercent, percent};
}

PushTracker::PushTracker(PushCounters& counters, unsigned long long fileSize, int taskId)
    : counters_(counters), fileSize_(fileSize), taskId_(taskId) {
    // Only the mark restarts for a new file; done keeps what earlier files added.
    counters_.mark = 0;
}

int PushTracker::Percent(unsigned long long amount) const {
    // No data at all counts as all of it.
    if (counters_.total == 0) return 100;
    // Works in double so that amount * 100 cannot overflow, and truncates: 125 of 300 gives 41.
    const int percent = static_cast<int>(static_cast<double>(amount) * 100.0 / static_cast<double>(counters_.total));
    return percent > 100 ? 100 : percent;
}

std::string PushTracker::Text(unsigned long long amount, bool mayInstall) const {
    std::string status;
    if (mayInstall && amount >= counters_.total) {
        status = WideToAnsi(L"正在安装...");
    } else {
        status = WideToAnsi(L"正在复制数据包: (") + FormatSizeText(static_cast<double>(amount)) + "/" +
                 FormatSizeText(static_cast<double>(counters_.total)) + ")";
    }
    return status + "|" + std::to_string(Percent(amount)) + "|" + std::to_string(taskId_);
}

std::string PushTracker::OnChunk(const std::string& chunk, bool& finished) {
    finished = false;
    const PushChunk parsed = ParsePushChunk(chunk);
    switch (parsed.kind) {
        case kChunkSkip:
            return std::string();
        case kChunkArrow:
        case kChunkFileDone:
            // done waits for the rate line; adding the file here too would count it twice.
            counters_.mark = 100;
            return std::string();
        case kChunkPercent: {
            const double part = static_cast<double>(fileSize_) / 100.0 * parsed.percent;
            // Starts from done each time, so repeated percentages do not add up: done 100, file
            // size 200 and total 300 at 50 percent give 200, and a mark of 66.
            counters_.estimate = counters_.done + static_cast<unsigned long long>(part);
            if (counters_.estimate >= counters_.total) counters_.estimate = counters_.total;
            counters_.mark = Percent(counters_.estimate);
            return Text(counters_.estimate, true);
        }
        case kChunkFinal:
            // Leaves the mark alone, so Completed() still reflects what earlier chunks set.
            finished = true;
            counters_.done += fileSize_;
            if (counters_.done > counters_.total) counters_.done = counters_.total;
            return Text(counters_.done, true);
    }
    return std::string();
}

std::string PushTracker::EmptyFileText() {
    if (counters_.done > counters_.total) counters_.done = counters_.total;
    return Text(counters_.done, false);
}

}  // namespace qel_gpk
