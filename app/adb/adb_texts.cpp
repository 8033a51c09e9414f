/*
 * Reads adb's printed text with plain string searches and keeps no state of its own. Callers pass
 * in the last error number, and the classifier and the device list parser update it. The "df"
 * functions first pick a layout by its header, then find the mount path, then take the columns or
 * words around it. Missing values come back as 0, "-1", false or an empty string, depending on the
 * function.
 */
#include "adb/adb_texts.h"

#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <sstream>
#include <vector>

namespace qel_phone_link {
namespace {

const char kDevicesHeader[] = "List of devices attached";
// Includes the line end, so removing the banner leaves the text at the start of the next line.
const char kDaemonStarted[] = "* daemon started successfully *\r\n";
// The headers are searched for exactly, blanks included; a different column spacing falls through
// to the sentence layout.
const char kBlocksHeader[] = "Filesystem           1K-blocks      Used Available Use% Mounted on";
const char* const kSizeHeaders[] = {"Filesystem             Size   Used   Free   Blksize",
                                    "Filesystem               Size     Used     Free   Blksize"};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A template so that the narrow and the wide parsers share it. Text made only of blanks gives an
// empty result.
template <typename Text>
Text Trimmed(const Text& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r' || text[begin] == '\n'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                           text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

// kBlocks has columns counted in 1K blocks, kSize has columns with unit letters, and kSentence has
// no known header and names its values with the words "total" and "available".
enum class DfLayout { kBlocks, kSize, kSentence };

// The layout and where the search for a mount path starts.
DfLayout FindDfLayout(const std::string& df, size_t& start) {
    start = df.find(kBlocksHeader);
    if (start != std::string::npos) return DfLayout::kBlocks;
    for (const char* header : kSizeHeaders) {
        start = df.find(header);
        if (start != std::string::npos) return DfLayout::kSize;
    }
    start = 0;
    return DfLayout::kSentence;
}

// The position just past the character that follows the mount path; a
// match followed by another path component ("/" there) does not count.
size_t FindMountAnchor(const std::string& df, const std::string& mountPath, size_t from) {
    // An empty path would match everywhere, so it counts as not found, as does one longer than 63
    // characters.
    if (mountPath.empty() || mountPath.size() > 63) return std::string::npos;
    for (;;) {
        const size_t match = df.find(mountPath, from);
        if (match == std::string::npos) return std::string::npos;
        // For "/data" found at 10 the anchor is 16. When the path ends the text, the anchor lies
        // one past the end, which the searches that start from it accept.
        const size_t anchor = match + mountPath.size() + 1;
        // A '/' at the anchor, as in "/data /x", means the match is not the wanted one, and the
        // search goes on from there.
        if (anchor >= df.size() || df[anchor] != '/') return anchor;
        from = anchor;
    }
}

// The start of the line that holds position at: in "ab\ncd", position 4 gives 3. Position 0 is
// handled apart because at - 1 would wrap around.
size_t LineStart(const std::string& text, size_t at) {
    const size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

uint64_t ToUnsigned(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// Works back from the nearest '%' at or before the anchor. For "/dev/x 1000 400 600 40%" the words
// before the sign end in 1000 400 600 40, so free is 600 * 1024 = 614400 and total is 1000 * 1024
// = 1024000. Counting from the end keeps this right when the device name is missing from the line.
void BlocksSizes(const std::string& df, size_t anchor, uint64_t& total, uint64_t& free) {
    const size_t percent = df.rfind('%', anchor);
    if (percent == std::string::npos) return;
    const size_t start = LineStart(df, percent);
    const std::vector<std::string> columns = Words(df.substr(start, percent - start));
    if (columns.size() < 4) return;
    free = ToUnsigned(columns[columns.size() - 2]) * 1024;
    total = ToUnsigned(columns[columns.size() - 4]) * 1024;
}

void SizeSizes(const std::string& df, size_t anchor, const std::string& mountPath, uint64_t& total, uint64_t& free) {
    // Undoes the anchor arithmetic to get back to the first character of the mount path.
    const size_t match = anchor - 1 - mountPath.size();
    const size_t start = LineStart(df, match);
    const size_t after = match + mountPath.size();
    size_t end = df.find('\r', after);
    if (end == std::string::npos) end = df.find('\n', after);
    if (end == std::string::npos) end = df.size();
    const std::vector<std::string> columns = Words(df.substr(start, end - start));
    if (columns.size() < 3) return;
    // The last column is the block size, so free is the one before it. "/data 1.5G 500M 1.0G 4096"
    // gives free 1.0G from column 3 and total 1.5G from column 1.
    size_t freeColumn = columns.size() - 2;
    // A word that starts with a letter cannot be a size, so the column to its left is taken
    // instead.
    if (std::isalpha(static_cast<unsigned char>(columns[freeColumn][0])) && freeColumn > 1) --freeColumn;
    free = ParseSizeText(columns[freeColumn]);
    // Starts after the name column and stops before the free column; if no word there starts with
    // a digit, total stays 0.
    for (size_t i = 1; i < freeColumn; ++i) {
        if (std::isdigit(static_cast<unsigned char>(columns[i][0]))) {
            total = ParseSizeText(columns[i]);
            break;
        }
    }
}

// The word that stands right before the first keyword after the anchor.
std::string WordBefore(const std::string& df, size_t anchor, const char* keyword) {
    const size_t at = df.find(keyword, anchor);
    if (at == std::string::npos) return {};
    const std::vector<std::string> words = Words(df.substr(anchor, at - anchor));
    return words.empty() ? std::string() : words.back();
}

void DfSizes(const std::string& df, const std::string& mountPath, uint64_t& total, uint64_t& free) {
    // Set first, so each early return below reports 0 for what was not found.
    total = free = 0;
    size_t start = 0;
    const DfLayout layout = FindDfLayout(df, start);
    const size_t anchor = FindMountAnchor(df, mountPath, start);
    if (anchor == std::string::npos) return;
    switch (layout) {
        case DfLayout::kBlocks:
            return BlocksSizes(df, anchor, total, free);
        case DfLayout::kSize:
            return SizeSizes(df, anchor, mountPath, total, free);
        case DfLayout::kSentence:
            // In "/data: 1000K total, 400K used, 600K available" the word before "total" is 1000K
            // and the one before "available" is 600K.
            total = ParseSizeText(WordBefore(df, anchor, "total"));
            free = ParseSizeText(WordBefore(df, anchor, "available"));
            return;
    }
}

}  // namespace

int ClassifyAdbStderr(const std::string& text, int& lastError) {
    // The time-out number is sticky: lastError is not changed here, so later texts are class 4 as
    // well until a caller stores another number.
    if (lastError == kAdbLastErrorIdleTimeout) return kAdbTimedOut;
    if (text.empty()) return kAdbNoError;
    static const struct {
        const char* pattern;
        int errorClass;
        int lastError;
    } kPatterns[] = {
        {"protocol failure", kAdbProtocolFailure, 5},
        {"device not found", kAdbDeviceNotFound, 1001},
        {"No space left on device", kAdbNoSpace, 20},
        {"error: more than one device and emulator", kAdbMoreThanOne, 1005},
        {"failed to copy", kAdbFailedToCopy, 6},
    };
    // The first match wins, so the order matters: a text with both "failed to copy" and "No space
    // left on device" is reported as kAdbNoSpace with last error 20. Unknown text leaves lastError
    // unchanged.
    for (const auto& pattern : kPatterns) {
        if (Contains(text, pattern.pattern)) {
            lastError = pattern.lastError;
            return pattern.errorClass;
        }
    }
    return kAdbNoError;
}

// Turns C:\My Tools\adb.exe shell df into "C:\My Tools\adb.exe" shell df. Without a matching
// ".exe" the line comes back unchanged.
std::wstring QuoteProgramPath(const std::wstring& commandLine) {
    if (commandLine.empty() || commandLine[0] == L'"') return commandLine;
    for (size_t at = 0; at + 4 <= commandLine.size(); ++at) {
        if (_wcsnicmp(commandLine.c_str() + at, L".exe", 4) != 0) continue;
        const size_t end = at + 4;
        // The ".exe" must end the line or stand before a blank, so a folder such as "a.exe.d" does
        // not end the program path. Letter case does not matter.
        if (end == commandLine.size() || commandLine[end] == L' ') {
            return L"\"" + commandLine.substr(0, end) + L"\"" + commandLine.substr(end);
        }
    }
    return commandLine;
}

std::string ShellFirstLine(const std::string& output) {
    std::string text = output;
    const size_t banner = text.find(kDaemonStarted);
    // sizeof counts the closing zero, hence the - 1. Text ahead of the banner is dropped with it.
    if (banner != std::string::npos) text.erase(0, banner + sizeof kDaemonStarted - 1);
    size_t cut = text.find('\r');
    if (cut == std::string::npos) cut = text.find('\n');
    return cut == std::string::npos ? text : text.substr(0, cut);
}

std::string AdbFirstLine(const std::string& output) {
    // Without an LF, find gives npos and substr keeps the whole text; the next line relies on the
    // same.
    const std::string line = output.substr(0, output.find('\n'));
    return line.substr(0, line.find_first_of("\r\n"));
}

int ParseDevicesOutput(const std::string& output, std::string& serial, int& lastError, bool& daemonFailed) {
    daemonFailed = false;
    const size_t header = output.find(kDevicesHeader);
    if (header == std::string::npos) {
        daemonFailed = Contains(output, "* failed to start daemon *");
        return kDeviceAdbFailed;
    }
    const std::string list = output.substr(header + sizeof kDevicesHeader - 1);
    std::istringstream lines(list);
    std::string line, found;
    int devices = 0;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        // Only lines whose last tab is followed by "device" count, so offline or unauthorized
        // phones are passed over. Trimming removes the CR that getline leaves at the line end.
        if (tab == std::string::npos || Trimmed(line.substr(tab + 1)) != "device") continue;
        if (devices++ == 0) found = Trimmed(line.substr(0, tab));
    }
    if (devices == 0) {
        // Looked at only when no device is ready; one usable phone beside an offline one still
        // gives kDeviceOne.
        if (Contains(list, "offline")) {
            lastError = 1003;
            return kDeviceOffline;
        }
        if (Contains(list, "error: protocol fault")) {
            lastError = 1006;
            return kDeviceProtocolFault;
        }
        lastError = 1001;
        return kDeviceNone;
    }
    if (devices > 1) {
        lastError = 1005;
        return kDeviceSeveral;
    }
    // Written for exactly one device; in the other states the caller's serial is left as it was.
    serial = found;
    return kDeviceOne;
}

std::string DeviceNameFrom(const std::string& manufacturer, const std::string& model) {
    if (Contains(manufacturer, "unknown") || model.empty()) return model;
    // Avoids a doubled maker: "acme" and "acme X1" give "acme X1", while "acme" and "X1" are
    // joined to the same name. An empty manufacturer is found in every model, so the model is
    // returned without a leading blank.
    if (model.find(manufacturer) != std::string::npos) return model;
    return manufacturer + " " + model;
}

int SdkLevelFrom(const std::string& line) {
    // Error text can arrive here in place of the number; it does not start with a digit and gives
    // 0.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) return 0;
    return static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
}

std::wstring ImeiFrom(const std::wstring& output) {
    const size_t key = output.find(L"Device ID");
    if (key == std::wstring::npos) return L"-1";
    // 9 is the length of "Device ID"; the blanks and '=' after it are skipped next.
    size_t value = key + 9;
    while (value < output.size() && (output[value] == L' ' || output[value] == L'=')) ++value;
    // Without a line end the length becomes very large, and substr stops at the end of the text.
    const std::wstring imei = Trimmed(output.substr(value, output.find_first_of(L"\r\n", value) - value));
    return imei.empty() ? L"-1" : imei;
}

std::wstring WlanMacFrom(const std::wstring& output) {
    // The output may be the shell's error text rather than an address. Such texts can contain a
    // ':' too, so the colon test alone would not be enough.
    if (output.empty() || output.find(L"No such file or directory") != std::wstring::npos ||
        output.find(L"error") != std::wstring::npos || output.find(L':') == std::wstring::npos) {
        return L"-1";
    }
    const std::wstring mac = Trimmed(output.substr(0, output.find_first_of(L"\r\n")));
    return mac.empty() ? L"-1" : mac;
}

uint64_t ParseDfTotal(const std::string& df, const std::string& mountPath) {
    uint64_t total = 0, free = 0;
    DfSizes(df, mountPath, total, free);
    return total;
}

uint64_t ParseDfFree(const std::string& df, const std::string& mountPath) {
    uint64_t total = 0, free = 0;
    DfSizes(df, mountPath, total, free);
    return free;
}

uint64_t ParseSizeText(const std::string& text) {
    if (text.empty()) return 0;
    uint64_t unit = 0;
    // The unit letter must be the last character and a capital: "900M" gives 943718400, while
    // "900" and "900m" give 0.
    switch (text.back()) {
        case 'K': unit = 1024ull; break;
        case 'M': unit = 1048576ull; break;
        case 'G': unit = 1073741824ull; break;
        default: return 0;
    }
    const std::string number = text.substr(0, text.size() - 1).substr(0, text.find(' '));
    // Fractions go through double, so "1.5G" becomes 1610612736; whole numbers stay in exact
    // integer arithmetic.
    if (number.find('.') != std::string::npos) {
        return static_cast<uint64_t>(std::strtod(number.c_str(), nullptr) * static_cast<double>(unit));
    }
    return ToUnsigned(number) * unit;
}

bool AgentVersionCodeFrom(const std::string& output, int& versionCode) {
    const size_t key = output.find("versionCode");
    // 12 covers "versionCode" and the '=' after it.
    if (key == std::string::npos || key + 12 > output.size()) return false;
    // The value must be followed by a blank: "versionCode=42 targetSdk=19" gives 42, but text that
    // ends right after the number gives false.
    const size_t blank = output.find(' ', key + 12);
    if (blank == std::string::npos) return false;
    versionCode = std::atoi(output.substr(key + 12, blank - key - 12).c_str());
    return true;
}

bool IsPackageName(const std::string& name) {
    if (name.empty()) return false;
    // The unsigned type matters: isalnum must not be given a negative value, which bytes above 127
    // could become as plain char.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '_') return false;
    }
    return true;
}

bool IsPackageName(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name) {
        // Checked before narrowing, which could otherwise turn a wide character into an allowed
        // one: 0x161 cut to a byte is 0x61, the letter 'a'.
        if (c > 127) return false;
    }
    return IsPackageName(std::string(name.begin(), name.end()));
}

// Refuses the characters that end a double-quoted string or keep a special meaning inside it, and
// line ends, which would split the command.
bool IsQuotablePhonePath(const std::string& path) {
    return !path.empty() && path.find_first_of("\"$`\\\r\n") == std::string::npos;
}

}  // namespace qel_phone_link
