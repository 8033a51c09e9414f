// Progress of a data push: adb's push output read chunk by chunk into the
// texts the main window shows ("正在复制数据包: (125M/300M)|41|100"). Pure; the
// caller runs adb and posts the texts.
#pragma once

#include <string>

namespace qel_gpk {

// "%.0f" of the value in G, M, K or B, with the unit letter.
std::string FormatSizeText(double bytes);

enum PushChunkKind {
    kChunkSkip,      // nothing of interest
    kChunkPercent,   // percentages separated by ";"
    kChunkFileDone,  // percentages that reached "100.00"
    kChunkArrow,     // adb's "local -> remote" line: the file went through
    kChunkFinal,     // adb's transfer-rate line: the push has ended
};

struct PushChunk {
    PushChunkKind kind;
    int percent;  // for kChunkPercent: the largest percentage, at most 100
};

PushChunk ParsePushChunk(const std::string& chunk);

// Byte counters of the data part, kept across the files of one install.
struct PushCounters {
    unsigned long long total = 0;
    unsigned long long done = 0;
    unsigned long long estimate = 0;
    int mark = 0;  // 100 once the file is through; else the last percent
};

// One file's push. Each call returns the text to post, or "" for none.
class PushTracker {
public:
    PushTracker(PushCounters& counters, unsigned long long fileSize, int taskId);

    // finished becomes true at adb's rate line: the file is through.
    std::string OnChunk(const std::string& chunk, bool& finished);
    // An empty file is through at once; it never reads as installing.
    std::string EmptyFileText();
    bool Completed() const { return counters_.mark == 100; }

private:
    std::string Text(unsigned long long amount, bool mayInstall) const;
    int Percent(unsigned long long amount) const;

    PushCounters& counters_;
    unsigned long long fileSize_;
    int taskId_;
};

}  // namespace qel_gpk
