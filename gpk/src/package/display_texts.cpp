// Display helpers for host programs: the phone groups a package suits and
// an install-time step from a package size.
#include <string>

#include "QelGpk.h"

namespace {

// Phone groups by bit of the mask, bit 0 first.
const wchar_t* const kPhoneGroups[] = {
    L"摩托罗拉双核 LG双核", L"三星", L"摩托罗拉", L"小米 HTC 索尼爱立信", L"三星I9100 魅族MX",
};
constexpr int kAllGroupsButLast = 15;
constexpr int kLevelForAllButLast = 1000;

struct PredictStep {
    unsigned long maxBytes;
    unsigned step;
};

constexpr unsigned long kMiB = 1024ul * 1024ul;
const PredictStep kPredictSteps[] = {
    {100 * kMiB, 1}, {200 * kMiB, 2}, {250 * kMiB, 3},  {300 * kMiB, 4},   {400 * kMiB, 5},
    {600 * kMiB, 6}, {800 * kMiB, 7}, {1000 * kMiB, 8}, {1200 * kMiB, 9}, {2000 * kMiB, 10},
};
constexpr unsigned kLargestStep = 15;

}  // namespace

QELGPK_API int __cdecl GetSupportPhone(wchar_t* out, int bytes, int mask, int level) {
    // Fewer than 2 bytes leave no room even for the terminator.
    if (!out || bytes < 2) return 0;
    if ((level < kLevelForAllButLast && mask == kAllGroupsButLast) || mask < 1 || mask > 30) return 0;
    std::wstring sentence = L"适合";
    bool first = true;
    for (int bit = 0; bit < 5; ++bit) {
        if (!(mask & (1 << bit))) continue;
        if (!first) sentence += L' ';
        sentence += kPhoneGroups[bit];
        first = false;
    }
    sentence += L"等手机";
    lstrcpynW(out, sentence.c_str(), bytes / 2);
    return 1;
}

QELGPK_API unsigned __cdecl GetInstallPredictTime(unsigned long bytes) {
    for (const PredictStep& step : kPredictSteps)
        if (bytes <= step.maxBytes) return step.step;
    return kLargestStep;
}
