/*
 * Each function reads its environment variable again at the call and falls back to its default, so
 * no value is cached.
 */
#include "device/phone_settings.h"

#include "places/environment.h"

#include <cstdlib>

namespace qel_phone_link {
namespace {

int FromEnvironment(const wchar_t* name, int fallback) {
    // _wtoi gives 0 for text without a leading number, so empty, zero and negative values all
    // select the fallback.
    const int parsed = _wtoi(EnvironmentText(name, 32).c_str());
    return parsed > 0 ? parsed : fallback;
}

}  // namespace

int AdbBusyRoundMs() { return FromEnvironment(L"QEL_ADB_BUSY_ROUND_MS", 500); }
int AgentPort() { return FromEnvironment(L"QEL_AGENT_PORT", 11144); }
int AgentConnectMs() { return FromEnvironment(L"QEL_AGENT_CONNECT_MS", 10000); }
int AgentReplyMs() { return FromEnvironment(L"QEL_AGENT_REPLY_MS", 60000); }
int PhoneInfoAttemptMs() { return FromEnvironment(L"QEL_PHONE_INFO_ATTEMPT_MS", 30000); }
int PhoneInfoAttempts() { return FromEnvironment(L"QEL_PHONE_INFO_ATTEMPTS", 20); }

}  // namespace qel_phone_link
