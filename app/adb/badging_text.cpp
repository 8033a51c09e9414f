/*
 * Picks the import's values out of aapt's badging text by searching for each key and reading up to
 * the next quote. ParseApkBadging takes the keys in a fixed order and stops at the first missing
 * one. Its count tells the caller which fields to copy.
 */
#include "adb/badging_text.h"

#include <cwchar>

namespace qel_phone_link {
namespace {

const wchar_t kAppLabel[] = L"application: label='";
const size_t kMaxLabel = 24;
// A label of 24 characters stays whole; one of 25 becomes 23 characters and "...".
const size_t kCutLabel = 23;

// The value after key up to the next "'"; false when the key is missing.
bool ValueAfter(const std::wstring& text, const wchar_t* key, std::wstring& value, size_t from = 0) {
    const size_t at = text.find(key, from);
    if (at == std::wstring::npos) return false;
    const size_t start = at + wcslen(key);
    // Without a closing quote the rest of the text is taken.
    value = text.substr(start, text.find(L'\'', start) - start);
    return true;
}

// A plain "label=" value, taken after its opening quote.
std::wstring PlainLabel(const std::wstring& text) {
    std::wstring value;
    ValueAfter(text, L"label='", value);
    return value;
}

std::wstring DisplayLabel(const std::wstring& output) {
    std::wstring label;
    const size_t app = output.find(kAppLabel);
    if (app != std::wstring::npos) ValueAfter(output, kAppLabel, label);
    // An empty application label falls back to the first label after it, then to one before it.
    if (label.empty() && app != std::wstring::npos) label = PlainLabel(output.substr(app + wcslen(kAppLabel)));
    if (label.empty()) label = PlainLabel(output.substr(0, app));
    std::wstring shown;
    // Question marks go before the length test, so they do not use up the limit.
    for (wchar_t c : label) {
        if (c != L'?') shown += c;
    }
    if (shown.size() > kMaxLabel) shown = shown.substr(0, kCutLabel) + L"...";
    return shown;
}

}  // namespace

bool ParseApkBadging(const std::wstring& output, ApkBadging& badging) {
    badging = ApkBadging();
    if (output.find(L"ERROR: dump failed") != std::wstring::npos) return false;
    if (output.find(kAppLabel) == std::wstring::npos && output.find(L"label=") == std::wstring::npos) return false;
    badging.label = DisplayLabel(output);
    badging.keysTaken = 1;
    // Counted before the search, so a missing key is included and its field is empty: without
    // versionName the count is 3.
    ++badging.keysTaken;
    if (!ValueAfter(output, L"package: name='", badging.packageName)) return false;
    ++badging.keysTaken;
    if (!ValueAfter(output, L"versionName='", badging.versionName)) return false;
    ++badging.keysTaken;
    std::wstring code;
    if (!ValueAfter(output, L"versionCode='", code)) return false;
    badging.versionCode = _wtoi(code.c_str());
    ++badging.keysTaken;
    return ValueAfter(output, L"icon='", badging.icon);
}

}  // namespace qel_phone_link
