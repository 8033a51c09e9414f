// Texts that host programs show: sizes, speeds, durations, download states,
// and the Simplified Chinese form of wide texts.
#include "QelUtils.h"

#include <cstdio>
#include <vector>

namespace {

// FileSize2Str returns a pointer to this one buffer, so its next call overwrites the text; a
// caller that keeps the text must copy it.
wchar_t g_sizeText[64];

const unsigned long long kKiB = 1ULL << 10;
const unsigned long long kMiB = 1ULL << 20;
const unsigned long long kGiB = 1ULL << 30;
const unsigned long long kTiB = 1ULL << 40;

const UINT kSimplifiedChinese = 936;

template <size_t N, typename... Args>
std::wstring Format(wchar_t (&buffer)[N], const wchar_t* format, Args... args) {
    // _snwprintf returns a negative value when the text needs more than N - 1 characters, and
    // writes no terminator when it needs exactly N - 1. Both cases put the terminator in the last
    // slot, so a long text is cut but still ends inside the buffer.
    int n = _snwprintf(buffer, N - 1, format, args...);
    buffer[(n < 0 || static_cast<size_t>(n) >= N) ? N - 1 : n] = L'\0';
    return buffer;
}

// Only the part before the first character without a form in code page 936.
std::string ConvertablePrefix(const wchar_t* text, size_t length) {
    std::string out;
    char bytes[8];
    for (size_t i = 0; i < length && text[i]; ++i) {
        BOOL defaulted = FALSE;
        // Converting one UTF-16 unit at a time lets the loop stop right at the unit that would
        // become the default character, with everything before it already in out.
        int n = WideCharToMultiByte(kSimplifiedChinese, 0, text + i, 1, bytes, sizeof bytes,
                                    nullptr, &defaulted);
        if (n <= 0 || defaulted) break;
        out.append(bytes, n);
    }
    return out;
}

}  // namespace

// Decimal thresholds, so that at most three integer digits show.
const wchar_t* QelUtilsBase::FileSize2Str(unsigned long long bytes) {
    // The divisors stay binary although the thresholds are decimal: 1000 bytes give "0.98 KB" and
    // 1024000 bytes give "0.98 MB".
    if (bytes <= 999)
        Format(g_sizeText, L"%d B", static_cast<int>(bytes));
    else if (bytes < 1024000ULL)
        Format(g_sizeText, L"%.2f KB", static_cast<double>(bytes) / kKiB);
    else if (bytes < 1048576000ULL)
        Format(g_sizeText, L"%.2f MB", static_cast<double>(bytes) / kMiB);
    else
        Format(g_sizeText, L"%.2f GB", static_cast<double>(bytes) / kGiB);
    return g_sizeText;
}

std::wstring QelUtilsBase::FileSize2String(unsigned long long bytes) {
    wchar_t text[200];
    // Here the unit changes at the binary size itself, so 1000 bytes stay "1000 B" and 1024 become
    // "1.00 KB".
    if (bytes < kKiB) return Format(text, L"%I64d B", static_cast<long long>(bytes));
    if (bytes < kMiB) return Format(text, L"%.2f KB", static_cast<double>(bytes) / kKiB);
    if (bytes < kGiB) return Format(text, L"%.2f MB", static_cast<double>(bytes) / kMiB);
    if (bytes < kTiB) return Format(text, L"%.2f GB", static_cast<double>(bytes) / kGiB);
    return Format(text, L"%.2f TB", static_cast<double>(bytes) / kTiB);
}

std::wstring QelUtilsBase::Speed2String(float bytesPerSecond) {
    wchar_t text[64];
    double value = bytesPerSecond;
    // 1536 bytes per second give "1.50 KB/s"; below 1024 the value is rounded to whole bytes.
    if (value >= kMiB) return Format(text, L"%.2f MB/s", value / kMiB);
    if (value >= kKiB) return Format(text, L"%.2f KB/s", value / kKiB);
    return Format(text, L"%.0f B/s", value);
}

std::wstring QelUtilsBase::Time2String(unsigned long seconds) {
    // Each remainder drops the larger units already taken out: 90061 seconds split into 1 day, 1
    // hour, 1 minute and 1 second.
    const unsigned long parts[4] = {seconds / 86400, (seconds % 86400) / 3600,
                                    (seconds % 3600) / 60, seconds % 60};
    const wchar_t* formats[4] = {L"%d天", L"%d时", L"%d分", L"%d秒"};
    std::wstring out;
    wchar_t text[32];
    // Zero parts are left out, so 3605 seconds show just hours and seconds, and 0 seconds give an
    // empty text.
    for (int i = 0; i < 4; ++i)
        if (parts[i] != 0) out += Format(text, formats[i], static_cast<int>(parts[i]));
    return out;
}

std::wstring QelUtilsBase::DownState2String(QelDownloadSpace::_QelDownloadStatus state) {
    using namespace QelDownloadSpace;
    switch (state) {
    case QelDownStatusReady: return L"准备下载";
    case QelDownStatusDownloading: return L"正在下载";
    case QelDownStatusWaiting: return L"等待下载";
    case QelDownStatusPaused: return L"暂停";
    case QelDownStatusFinished: return L"下载成功";
    case QelDownStatusFailed: return L"下载失败";
    case QelDownStatusTaskExists: return L"任务已存在";
    case QelDownStatusInstalled: return L"安装成功";
    case QelDownStatusInstallFailed: return L"安装失败";
    }
    // A value outside the listed states ends here as an empty text.
    return std::wstring();
}

std::wstring QelUtilsBase::intTowstring(int value) {
    // The longest int, "-2147483648", takes 11 characters and the terminator.
    wchar_t text[16];
    return Format(text, L"%d", value);
}

std::string QelUtilsBase::ws2s(const std::wstring& text) {
    if (text.empty()) return std::string();
    // Code page 936 needs at most two bytes for a UTF-16 unit, so this holds the whole text and
    // its terminator.
    std::vector<char> buffer(2 * text.size() + 1, '\0');
    BOOL defaulted = FALSE;
    // The length -1 converts up to and including the terminator, which is why the buffer can be
    // read as a C string afterwards.
    int n = WideCharToMultiByte(kSimplifiedChinese, 0, text.c_str(), -1, buffer.data(),
                                static_cast<int>(buffer.size()), nullptr, &defaulted);
    if (n > 0 && !defaulted) return std::string(buffer.data());
    // A character without a form in the code page, or a failed call, leads to the shortened text
    // instead of one with substitutes in it.
    return ConvertablePrefix(text.c_str(), text.size());
}

std::string QelUtilsGpk::wstrTostr(const std::wstring& text) { return QelUtilsBase::ws2s(text); }
