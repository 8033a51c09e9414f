/*
 * Turns the update service's reply into an UpdateInfo, decides whether the offered version is
 * newer, and checks a downloaded setup against the announced size and MD5. Parsing reports no
 * error of its own: what cannot be read stays empty or 0. The later steps refuse such values,
 * since an empty version is never newer and a setup without an announced size and digest never
 * matches. The functions share no state; only the speed meter remembers anything, so one meter
 * belongs to one download.
 */
#include "update/self_update_rules.h"

#include <windows.h>

#include <json/json.h>

#include <cwchar>
#include <cwctype>
#include <memory>
#include <vector>

#include "helper/CommonHelper.h"
#include "QelUtils.h"
#include "device/phone_services.h"

namespace {

bool ParseJson(const char* begin, const char* end, Json::Value& root) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(begin, end, &root, &errors);
}

// The row must be an object. A missing member reads as JSON null, which is not a string, and so
// gives an empty text.
std::wstring TextMember(const Json::Value& row, const char* name) {
    const Json::Value& value = row[name];
    return value.isString() ? qel_phone_link::Utf8ToWide(value.asString()) : std::wstring();
}

// The size is announced as a number or as a text of digits.
unsigned long long SizeMember(const Json::Value& row) {
    const Json::Value& value = row["size"];
    // A negative or fractional number fails here and, not being a string either, counts as 0.
    if (value.isUInt64() && !value.isBool()) return value.asUInt64();
    if (!value.isString()) return 0;
    const std::string text = value.asString();
    // Nineteen digits stay below the 64-bit limit of 18446744073709551615, so stoull cannot throw
    // for overflow.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(text);
}

bool SplitVersion(const std::wstring& text, std::vector<unsigned long long>& parts) {
    size_t start = 0;
    while (true) {
        const size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        // One bad part spoils the whole version: "4..1", "4.1b" and "4.1." are all refused.
        if (part.empty() || part.size() > 18 || part.find_first_not_of(L"0123456789") != std::wstring::npos)
            return false;
        parts.push_back(std::stoull(part));
        if (dot == std::wstring::npos) return true;
        start = dot + 1;
    }
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

}  // namespace

UpdateInfo ParseUpdateReply(const unsigned char* data, int size) {
    UpdateInfo info;
    if (!data || size <= 0) return info;
    Json::Value root;
    const char* text = reinterpret_cast<const char*>(data);
    if (!ParseJson(text, text + size, root)) {
        std::unique_ptr<unsigned char[]> inflated(GzipUncompress(data, size));
        if (!inflated) return info;
        const char* plain = reinterpret_cast<const char*>(inflated.get());
        if (!ParseJson(plain, plain + std::char_traits<char>::length(plain), root)) return info;
    }
    // The kind is checked before each lookup, because JsonCpp does not allow a lookup by name in
    // an array or a number.
    if (!root.isObject() || !root["rows"].isArray() || root["rows"].empty()) return info;
    const Json::Value& row = root["rows"][0];
    if (!row.isObject()) return info;
    info.version = TextMember(row, "version");
    info.path = TextMember(row, "path");
    info.note = TextMember(row, "note");
    info.md5 = TextMember(row, "md5");
    info.size = SizeMember(row);
    return info;
}

bool IsNewerVersion(const std::wstring& current, const std::wstring& offered) {
    std::vector<unsigned long long> mine, theirs;
    if (!SplitVersion(current, mine) || !SplitVersion(offered, theirs)) return false;
    // The shorter version is filled with zeros, so 4.1 and 4.1.0 compare equal. Without that the
    // vector comparison would call the longer one newer.
    const size_t count = mine.size() > theirs.size() ? mine.size() : theirs.size();
    mine.resize(count, 0);
    theirs.resize(count, 0);
    return mine < theirs;
}

bool SetupMatchesAnnouncement(const std::wstring& path, const UpdateInfo& announced) {
    if (announced.size == 0 || announced.md5.size() != 32) return false;
    // The size goes first because it can rule a file out without reading it through for its
    // digest.
    if (QelUtilsBase::CalcFileSize(path.c_str()) != announced.size) return false;
    wchar_t digest[33] = {};
    QelUtilsBase::GetFileMD5(path.c_str(), digest);
    // The buffer starts zeroed, so an empty digest means none was written. Only the announced text
    // is lowered; the comparison counts on GetFileMD5 writing lower-case hex.
    return digest[0] && Lower(announced.md5) == digest;
}

bool KeepSetupWhenAnnounced(const std::wstring& path, const UpdateInfo& announced) {
    if (SetupMatchesAnnouncement(path, announced)) return true;
    DeleteFileW(path.c_str());
    return false;
}

std::wstring UpdateSpeedMeter::Sample(unsigned long long received, unsigned tick) {
    std::wstring text;
    // Equal ticks would divide by zero, and a shrunken count would wrap around. The tick
    // difference is unsigned, so it stays right when the tick counter wraps.
    if (previousReceived_ && previousTick_ && tick != previousTick_ && received >= previousReceived_) {
        latest_ = (received - previousReceived_) / (tick - previousTick_);
        // The history starts at zero, so early values read low: 500000 bytes in 500 ms make 1000,
        // shown at first as 1000 / 4 = "250 KB/S".
        const unsigned long long average = (latest_ + older_[0] + older_[1] + older_[2]) / 4;
        wchar_t shown[32];
        if (average > 1000) swprintf(shown, 32, L"%.2f MB/S", average / 1000.0);
        else swprintf(shown, 32, L"%d KB/S", static_cast<int>(average));
        text = shown;
    }
    older_[2] = older_[1];
    older_[1] = older_[0];
    // Runs on skipped samples too, so the last measured speed then enters the history again.
    older_[0] = latest_;
    previousReceived_ = received;
    previousTick_ = tick;
    return text;
}
