// The wire texts of the phone-side agent: request lines, result codes,
// the phone-information and app-list replies and the completeness of the
// files it sends. Pure functions over recorded texts.
#pragma once

#include "QelTaskInfo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qel_phone_link {

enum class AgentEvent {
    kNone,
    kGetAppList,
    kGetPhoneInfo,
    kGetAppIcon,
    kGetGsvFile,
    kPushGsvFile,
    kPushGoogleFile,
    kUninstallGoogle,
    kReboot,
};

// {"event":"<event>","content":"<content>"} and CR LF; the content is
// JSON-escaped (quotes, backslashes and control characters), its other
// bytes go as they are.
std::string AgentRequestLine(AgentEvent event, const std::string& content);
// The event a request line names in its "event" member (a bare event name
// also counts, with content "0"); kNone for anything else. Never taken
// from the content.
AgentEvent AgentRequestEvent(const std::string& line, std::string* content = nullptr);

// The result code of a text reply: 1, -11, -12, -13, -14, -999, or 2 when
// none of the code texts occurs after its first character.
int AgentResultCode(const std::string& reply);
// The failure code of a save reply's text, 0 when it carries none.
int AgentFailureCode(const std::string& reply);

// The sixteen phone-information keys in record order.
constexpr int kPhoneInfoKeyCount = 16;
extern const char* const kPhoneInfoKeys[kPhoneInfoKeyCount];

// What a getPhoneInfo reply changes: the fields to set and whether the
// attempt is over (it is not for a "content" of an unexpected type).
struct PhoneInfoUpdate {
    bool answered = false;
    bool set[kPhoneInfoKeyCount] = {};
    std::string values[kPhoneInfoKeyCount];  // UTF-8, as sent
};
PhoneInfoUpdate ParsePhoneInfoReply(const std::string& reply);

// The rows of a getAppList reply in the agent's order; empty when it does
// not parse. Task ids and size texts are left to the caller.
std::vector<_tagTaskInfo> ParseAppListReply(const std::string& reply);

// A whole PNG image (signature, then an IEND chunk at the end) and a whole
// zip archive (its end record in the tail), from the first and last bytes.
bool IsCompletePng(const std::string& head, const std::string& tail);
bool IsCompleteZip(const std::string& tail);
// Bytes to keep from the end of a reply for the tests above.
constexpr size_t kReplyTailBytes = 65557;

}  // namespace qel_phone_link
