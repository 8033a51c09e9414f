// Waits and the agent port of the phone link. The defaults are the
// product's; tests shorten the waits and move the port through environment
// variables, read at each use so a test may change them at any time.
#pragma once

namespace qel_phone_link {

// One round of the wait for the other adb user; 20 rounds at most
// (500 ms; QEL_ADB_BUSY_ROUND_MS).
int AdbBusyRoundMs();
constexpr int kAdbBusyRounds = 20;

// Local port of the agent link, forwarded by adb to the phone's 11148
// (11144; QEL_AGENT_PORT).
int AgentPort();

// Connection to the agent (10000 ms; QEL_AGENT_CONNECT_MS) and the whole
// reply of one request (60000 ms; QEL_AGENT_REPLY_MS).
int AgentConnectMs();
int AgentReplyMs();

// One getPhoneInfo attempt waits this long for its reply before the next
// one starts (30000 ms; QEL_PHONE_INFO_ATTEMPT_MS), and at most this many
// attempts are made per connection (20; QEL_PHONE_INFO_ATTEMPTS).
int PhoneInfoAttemptMs();
int PhoneInfoAttempts();

}  // namespace qel_phone_link
