/*
 * Turns text captured from adb into states, numbers and single lines, and keeps nothing between
 * calls, so a result depends on the arguments alone. The device list is judged by the words found
 * behind its header, and shell answers lose the daemon banner before they are cut to one line. For
 * free space, ParseDfFree picks a layout by the header, finds the mount path and hands its
 * position to the reader for that layout. The readers step back over blanks from a landmark to
 * reach the column, and give 0 when the landmark is absent.
 */
#include "device/device_output.h"

#include "core/message_table.h"
#include "core/text_codepage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace qel_gpk {
namespace {

const char kDevicesHeader[] = "List of devices attached";
// The CR LF is part of the match, so the text behind it starts directly with the answer.
const char kDaemonBanner[] = "* daemon started successfully *\r\n";
const char kBlockHeader[] = "Filesystem           1K-blocks      Used Available Use% Mounted on";
// The match is exact, blanks included, so each spacing needs its own entry.
const char kSizeHeaders[2][64] = {
    "Filesystem             Size   Used   Free   Blksize",
    "Filesystem               Size     Used     Free   Blksize",
};

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Gives the index just behind the last non-blank before end, or 0 when there is none. Tabs and
// line ends count as text.
size_t SkipBlanksBack(const std::string& text, size_t end) {
    while (end > 0 && text[end - 1] == ' ') --end;
    return end;
}

// The column of a line that ends just before end: from the blank (or line
// start) before it.
std::string ColumnEndingAt(const std::string& text, size_t end) {
    // With end at 0, end - 1 would wrap round and the search would cover the whole text.
    if (end == 0) return std::string();
    // The line feed is a border too, so a column at the start of a line does not run into the line
    // above.
    const size_t before = text.find_last_of(" \n", end - 1);
    const size_t begin = before == std::string::npos ? 0 : before + 1;
    return text.substr(begin, end - begin);
}

// A df amount with its unit letter: K, M or G; any other letter gives 0.
unsigned long long AmountWithUnit(std::string value) {
    // "512M" gives 512 * 1048576 = 536870912, "1.5G" gives 1610612736, and "2048" without a letter
    // gives 0.
    if (value.empty()) return 0;
    unsigned long long factor = 0;
    switch (value.back()) {
        case 'K': factor = 1024ULL; break;
        case 'M': factor = 1048576ULL; break;
        case 'G': factor = 1073741824ULL; break;
        default: break;
    }
    value.pop_back();
    value = value.substr(0, value.find(' '));
    // Amounts with a decimal point go through double; whole numbers stay in 64-bit integer
    // arithmetic.
    if (value.find('.') != std::string::npos) {
        return static_cast<unsigned long long>(strtod(value.c_str(), nullptr) * static_cast<double>(factor));
    }
    return strtoull(value.c_str(), nullptr, 10) * factor;
}

// Block layout: the Available column, the one before the line's Use%.
unsigned long long BlockLayoutFree(const std::string& text, size_t anchor) {
    // The mount path ends its line in this layout, so the reader goes left from it: in "1000 400
    // 600 40% /data" it passes 40% and reads 600, which gives 614400 bytes.
    const size_t percent = text.rfind('%', anchor);
    if (percent == std::string::npos || percent == 0) return 0;
    const size_t blank = text.rfind(' ', percent - 1);
    if (blank == std::string::npos) return 0;
    const std::string column = ColumnEndingAt(text, SkipBlanksBack(text, blank));
    if (column.empty()) return 0;
    return strtoull(column.c_str(), nullptr, 0) * 1024ULL;
}

// Size layout: the Free column, the last but one of the line; when that
// holds a word, the column before it.
unsigned long long SizeLayoutFree(const std::string& text, size_t anchor) {
    // The mount path starts its line here, so the reader first goes right to the CR, without which
    // the result is 0. In "/data 1.0G 600.0M 424.0M 4096" the last blank stands before 4096, and
    // the column to its left gives 424 * 1048576 = 444596224.
    const size_t lineEnd = text.find('\r', anchor);
    if (lineEnd == std::string::npos || lineEnd == 0) return 0;
    const size_t lastBlank = text.rfind(' ', lineEnd - 1);
    if (lastBlank == std::string::npos) return 0;
    size_t end = SkipBlanksBack(text, lastBlank);
    std::string column = ColumnEndingAt(text, end);
    if (!column.empty() && isalpha(static_cast<unsigned char>(column[0]))) {
        end = SkipBlanksBack(text, end - column.size());
        column = ColumnEndingAt(text, end);
    }
    return AmountWithUnit(column);
}

// Word layout: the amount directly before " available".
unsigned long long WordLayoutFree(const std::string& text, size_t anchor) {
    // "/data: 1000K total, 400K used, 600K available" gives 600 * 1024 = 614400.
    const size_t word = text.find("available", anchor);
    if (word == std::string::npos) return 0;
    return AmountWithUnit(ColumnEndingAt(text, SkipBlanksBack(text, word)));
}

// Text up to the first CR, or up to the first LF when there is no CR.
std::string FirstLine(const std::string& text) {
    size_t end = text.find('\r');
    if (end == std::string::npos) end = text.find('\n');
    return text.substr(0, end);
}

}  // namespace

int DevicesState(const std::string& output, int& lastError, bool& daemonFailed) {
    daemonFailed = false;
    const size_t header = output.find(kDevicesHeader);
    if (header == std::string::npos) {
        daemonFailed = Holds(output, "* failed to start daemon *");
        return kDeviceOtherFailure;
    }
    // The header itself contains "device", so it must be cut off before the entries are searched
    // for that word.
    const std::string list = output.substr(header + strlen(kDevicesHeader));
    const size_t first = list.find("device");
    // Reached only when no entry reads "device": one ready phone beside an offline one still
    // counts as kDeviceOne. An entry in some other state, such as "unauthorized", ends as
    // kDeviceNone.
    if (first == std::string::npos) {
        if (Holds(list, "offline")) {
            lastError = 1003;
            return kDeviceOffline;
        }
        if (Holds(list, "error: protocol fault")) {
            lastError = 1006;
            return kDeviceProtocolFault;
        }
        lastError = 1001;
        return kDeviceNone;
    }
    // The search resumes behind the six letters already found, so a second hit means a second
    // entry. A single phone leaves lastError unchanged.
    if (list.find("device", first + 6) == std::string::npos) return kDeviceOne;
    lastError = 1005;
    return kDeviceSeveral;
}

// States without a case of their own, kDeviceNone among them, get the "no device" text.
const wchar_t* DeviceStateText(int state) {
    switch (state) {
        case kDeviceOffline: return Message(kMsgDeviceOffline);
        case kDeviceTimedOut: return Message(kMsgConnectTimeout);
        case kDeviceOtherFailure: return Message(kMsgCheckUsbMode);
        case kDeviceSeveral: return Message(kMsgSeveralDevices);
        case kDeviceProtocolFault: return Message(kMsgProtocolFault);
        default: return Message(kMsgNoDevice);
    }
}

std::string CleanShellOutput(const std::string& text) {
    const size_t banner = text.find(kDaemonBanner);
    if (banner == std::string::npos) return FirstLine(text);
    return FirstLine(text.substr(banner + strlen(kDaemonBanner)));
}

unsigned SdkLevelFromText(const std::string& text) {
    // The digit test keeps out signs and leading blanks, which strtoul would accept, and error
    // texts. The cast keeps isdigit defined for bytes above 127.
    if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return 0;
    return static_cast<unsigned>(strtoul(text.c_str(), nullptr, 10));
}

const wchar_t* SdkLevelToSystemName(unsigned level) {
    static const wchar_t* const kNames[] = {
        L"Android 1.1", L"Android 1.5", L"Android 1.6", L"Android 2.0", L"Android 2.0.1",
        L"Android 2.1", L"Android 2.2", L"Android 2.3.1", L"Android 2.3.3", L"Android 3.0",
        L"Android 3.1", L"Android 3.2", L"Android 4.0", L"Android 4.0.3", L"Android 4.1.1",
    };
    // The table starts at level 2: level 16 reads index 14, "Android 4.1.1", and level 17 gets the
    // plain "Android".
    const unsigned first = 2;
    const unsigned count = sizeof kNames / sizeof kNames[0];
    return level >= first && level < first + count ? kNames[level - first] : L"Android";
}

unsigned long long ParseDfFree(const std::wstring& mountPath, const std::string& text) {
    enum { kBlock, kSize, kWord } layout = kWord;
    size_t start = 0;
    const size_t block = text.find(kBlockHeader);
    if (block != std::string::npos) {
        layout = kBlock;
        start = block;
    } else {
        for (const char* header : kSizeHeaders) {
            const size_t at = text.find(header);
            if (at == std::string::npos) continue;
            // When both size headers occur, the later one becomes the start of the search.
            if (layout != kSize || at > start) start = at;
            layout = kSize;
        }
    }
    const std::string mount = WideToThreadAnsi(mountPath.substr(0, 64));
    // An empty path would match at once, at the very start of the search.
    if (mount.empty()) return 0;
    size_t anchor = text.find(mount, start);
    // A hit followed, one character on, by "/" is taken for part of a
    // longer path; the search goes on behind it.
    while (anchor != std::string::npos && anchor + mount.size() + 1 < text.size() &&
           text[anchor + mount.size() + 1] == '/') {
        anchor = text.find(mount, anchor + mount.size() + 1);
    }
    if (anchor == std::string::npos) return 0;
    switch (layout) {
        case kBlock: return BlockLayoutFree(text, anchor);
        case kSize: return SizeLayoutFree(text, anchor);
        default: return WordLayoutFree(text, anchor);
    }
}

}  // namespace qel_gpk
