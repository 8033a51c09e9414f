/*
 * Builds the agent's request lines, reads them back, and interprets its replies, holding no state
 * between calls and doing no I/O. One name table serves both directions, so a line made by
 * AgentRequestLine goes back through AgentRequestEvent to the same event. Replies are read in two
 * ways: result codes by plain text search, phone information and app lists through the JSON
 * parser. The completeness tests judge a received file only by the first and last bytes that the
 * reply reader kept.
 */
#include "agent/agent_protocol.h"

#include "device/phone_services.h"

#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace qel_phone_link {
namespace {

const struct {
    AgentEvent event;
    const char* name;
} kEventNames[] = {
    {AgentEvent::kGetAppList, "getAppList"},         {AgentEvent::kGetPhoneInfo, "getPhoneInfo"},
    {AgentEvent::kGetAppIcon, "getAppIcon"},         {AgentEvent::kGetGsvFile, "getGsvFile"},
    {AgentEvent::kPushGsvFile, "pushGsvFile"},       {AgentEvent::kPushGoogleFile, "pushGoogleFile"},
    {AgentEvent::kUninstallGoogle, "uninstallGoogle"}, {AgentEvent::kReboot, "reboot"},
};

// Searched in this order, and the first entry found decides. The minus sign is part of the text,
// so "code":-11 does not match the entry for 1. There is no space after the colon, so a reply must
// be written that way to match.
const struct {
    const char* text;
    int code;
} kCodeTexts[] = {
    {"code\":1", 1}, {"code\":-11", -11}, {"code\":-12", -12}, {"code\":-13", -13}, {"code\":-14", -14},
    {"code\":-999", -999},
};

// The phone's storage splits are reported only by newer agents: a reply
// without them must not leave the previous phone's values behind.
const int kFirstClearedKey = 12;

bool ParseJson(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// The empty name stands for an event without a table entry, such as kNone; EventNamed turns it
// back into kNone.
const char* EventName(AgentEvent event) {
    for (const auto& entry : kEventNames) {
        if (entry.event == event) return entry.name;
    }
    return "";
}

AgentEvent EventNamed(const std::string& name) {
    for (const auto& entry : kEventNames) {
        if (name == entry.name) return entry.event;
    }
    return AgentEvent::kNone;
}

std::string JsonEscaped(const std::string& text) {
    std::string escaped;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            snprintf(code, sizeof code, "\\u%04x", c);
            escaped += code;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

// The type test keeps out reals such as 3.0, for which isInt alone is true. The isInt test keeps
// out integers beyond the int range, on which asInt would throw; such a value counts as no number
// here.
bool IsInteger(const Json::Value& v) { return v.type() == Json::intValue && v.isInt(); }
bool IsNumberLike(const Json::Value& v) { return IsInteger(v) || v.isBool() || v.type() == Json::realValue; }

// Integer, boolean or real as decimal text; a real loses its fraction.
std::wstring NumberText(const Json::Value& v) {
    if (v.isBool()) return v.asBool() ? L"1" : L"0";
    if (IsInteger(v)) return std::to_wstring(v.asInt());
    return std::to_wstring(static_cast<long long>(v.asDouble()));
}

// appInstallDate: a real keeps its integer digits as text and its value
// as the sort key.
void ReadInstallDate(const Json::Value& v, _tagTaskInfo& row) {
    if (!IsNumberLike(v)) return;
    if (v.type() != Json::realValue) {
        row.installTimeText = NumberText(v).c_str();
        return;
    }
    char text[64];
    snprintf(text, sizeof text, "%1f", v.asDouble());
    *std::strchr(text, '.') = '\0';
    row.installTimeText = text;
    row.installTime = v.asDouble();
}

// A field is taken only when its JSON type fits, otherwise the row keeps its default. An entry
// that is not an object still gives a blank row, so rows and reply entries stay one for one.
_tagTaskInfo AppRow(const Json::Value& app) {
    _tagTaskInfo row;
    if (!app.isObject()) return row;
    if (app["appName"].isString()) row.name = Utf8ToWide(app["appName"].asString()).c_str();
    if (IsInteger(app["appSize"])) row.size = row.sortSize = app["appSize"].asInt();
    ReadInstallDate(app["appInstallDate"], row);
    if (IsNumberLike(app["appType"])) row.type = NumberText(app["appType"]).c_str();
    if (app["packageName"].isString()) row.packageName = Utf8ToWide(app["packageName"].asString()).c_str();
    if (IsNumberLike(app["isGame"])) row.isGame = NumberText(app["isGame"]).c_str();
    // Going through NumberText admits booleans and reals as well: 12.7 becomes "12" and then 12.
    if (IsNumberLike(app["verCode"])) row.versionCode = _wtoi(NumberText(app["verCode"]).c_str());
    if (app["verName"].isString()) {
        row.versionName = Utf8ToWide(app["verName"].asString()).c_str();
    } else if (IsNumberLike(app["verName"])) {
        row.versionName = NumberText(app["verName"]).c_str();
    }
    return row;
}

}  // namespace

// StorePhoneInfo pairs these with its field pointers by index, so both lists must change together.
// The four storage splits must stay last, from index 12, where kFirstClearedKey begins.
const char* const kPhoneInfoKeys[kPhoneInfoKeyCount] = {
    "brand",     "model",     "cpu",        "gpu",        "memory",      "resolution", "sysversion", "sysversioncode",
    "google",    "root",      "totalSpace", "freeSpace",  "sdcardTotal", "sdcardFree", "romTotal",   "romFree"};

std::string AgentRequestLine(AgentEvent event, const std::string& content) {
    return std::string("{\"event\":\"") + EventName(event) + "\",\"content\":\"" + JsonEscaped(content) + "\"}\r\n";
}

AgentEvent AgentRequestEvent(const std::string& line, std::string* content) {
    const size_t end = line.find_last_not_of("\r\n");
    const std::string bare = end == std::string::npos ? std::string() : line.substr(0, end + 1);
    // The bare name is tried first, since it is not valid JSON and would fail the parse below.
    AgentEvent event = EventNamed(bare);
    if (event != AgentEvent::kNone) {
        if (content) *content = "0";
        return event;
    }
    Json::Value request;
    // isObject has to come before the member access, because JsonCpp throws when an array or
    // scalar is indexed by name.
    if (!ParseJson(line, request) || !request.isObject() || !request["event"].isString()) return AgentEvent::kNone;
    event = EventNamed(request["event"].asString());
    // Filled even when the event name is unknown, so a caller has to go by the returned event.
    // Content that is missing or not a string gives an empty text, unlike the "0" of a bare name.
    if (content) *content = request["content"].isString() ? request["content"].asString() : std::string();
    return event;
}

// For {"code":-12} the text is found at position 2, after the brace and quote, and the result is
// -12.
int AgentResultCode(const std::string& reply) {
    for (const auto& entry : kCodeTexts) {
        const size_t at = reply.find(entry.text);
        if (at != std::string::npos && at > 0) return entry.code;
    }
    return 2;
}

int AgentFailureCode(const std::string& reply) {
    const int code = AgentResultCode(reply);
    // Success (1) and no known code (2) both become 0, so the caller must supply its own failure
    // value; ReceiveSave uses -1.
    return code == 1 || code == 2 ? 0 : code;
}

PhoneInfoUpdate ParsePhoneInfoReply(const std::string& reply) {
    PhoneInfoUpdate update;
    Json::Value root;
    // An unreadable reply ends the attempt without setting a field, so even the storage splits
    // keep their values.
    if (!ParseJson(reply, root) || !root.isObject()) {
        update.answered = true;
        return update;
    }
    const Json::Value& content = root["content"];
    // Missing content is null and goes on as an empty record. An object or a string returns with
    // answered still false, which leaves the pending flag raised in StorePhoneInfo.
    if (!content.isNull() && !content.isArray()) return update;
    update.answered = true;
    // The conditional yields a temporary copy in both cases, and the reference extends its life to
    // the end of the function.
    const Json::Value& info = content.isArray() && !content.empty() ? content[0] : Json::Value();
    for (int i = 0; i < kPhoneInfoKeyCount; ++i) {
        const Json::Value& value = info.isObject() ? info[kPhoneInfoKeys[i]] : Json::Value();
        // Without a string value, brand (index 0) stays unset and keeps its old text, while
        // romFree (index 15) is set to empty.
        if (value.isString()) {
            update.set[i] = true;
            update.values[i] = value.asString();
        } else if (i >= kFirstClearedKey) {
            update.set[i] = true;
        }
    }
    return update;
}

std::vector<_tagTaskInfo> ParseAppListReply(const std::string& reply) {
    std::vector<_tagTaskInfo> rows;
    Json::Value root;
    if (!ParseJson(reply, root) || !root.isObject() || !root["content"].isArray()) return rows;
    for (const Json::Value& app : root["content"]) rows.push_back(AppRow(app));
    return rows;
}

bool IsCompletePng(const std::string& head, const std::string& tail) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    static const char kEnd[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    // The end mark starts with NUL bytes, so its length comes from the array size, less the
    // closing NUL: 12 bytes. A string length would be 0.
    const size_t endBytes = sizeof kEnd - 1;
    return head.compare(0, 8, kSignature, 8) == 0 && tail.size() >= endBytes &&
           tail.compare(tail.size() - endBytes, endBytes, kEnd, endBytes) == 0;
}

// The longest comment is 65535 bytes, so the tail must hold up to 22 + 65535 = 65557 bytes, which
// is kReplyTailBytes.
bool IsCompleteZip(const std::string& tail) {
    // The end record: signature, then 18 bytes whose last two give the
    // length of the comment that closes the archive.
    const size_t kRecordBytes = 22;
    if (tail.size() < kRecordBytes) return false;
    // Runs from the last possible position down to 0; the decrement inside the test lets 0 be
    // checked without wrapping. A tail of 100 bytes starts at 78, so the reads at offsets 20 and
    // 21 stay inside.
    for (size_t at = tail.size() - kRecordBytes + 1; at-- > 0;) {
        if (tail.compare(at, 4, "PK\x05\x06", 4) != 0) continue;
        const size_t comment = static_cast<unsigned char>(tail[at + 20]) | static_cast<unsigned char>(tail[at + 21]) << 8;
        // The record must end exactly where the tail ends. A signature that occurs by chance in
        // the comment or data fails this, and the search goes on towards the front.
        if (at + kRecordBytes + comment == tail.size()) return true;
    }
    return false;
}

}  // namespace qel_phone_link
