// The phone-side agent's protocol: one request line per connection, a JSON
// reply, a reply code or raw file bytes. Parsing and the reply texts are
// pure; AnswerAgent reads the phone's files through the store.
#pragma once

#include "phone_state.h"

#include <string>

namespace qel_phone {

struct AgentRequest {
    std::string event;
    std::string content;  // as sent: ANSI text, not JSON-escaped
};

// Reads {"event":"...","content":"..."}; the content runs to the line's
// last "}, so quotes inside it survive. False without an event.
bool ParseAgentRequest(const std::string& line, AgentRequest& request);

// {"code":N,"content":""}
std::string CodeReply(int code);
// {"code":1,"content":[{brand, model, ... romFree}]}
std::string PhoneInfoReply(const Json::Value& state);
// {"code":1,"content":[{appName, appSize, appInstallDate, appType,
// packageName, isGame, verCode, verName, packageRemotePath}, ...]}
std::string AppListReply(const Json::Value& state);

struct AgentAnswer {
    bool reply = true;  // reboot gets none
    std::string bytes;
};

// Answers one request, changing the state as the phone would (Google
// services pushed or removed).
AgentAnswer AnswerAgent(const AgentRequest& request, Json::Value& state, const PhoneStore& store);

}  // namespace qel_phone
