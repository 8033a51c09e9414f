// Reading one reply of the agent: until the agent closes the connection,
// under an overall time-out and a size limit. A text reply ends at a NUL
// byte; a file reply is kept only when it arrived whole.
#pragma once

#include "agent/agent_socket.h"

#include <string>

namespace qel_phone_link {

// True when the reply ended (closed by the agent, or a NUL byte) before the
// time-out, a socket error or the size limit; text holds what came.
bool ReadAgentText(CAgentSocket& socket, std::string& text);

enum class AgentFileKind { kPng, kZip };

struct AgentFileReply {
    bool whole = false;  // the file was written and holds a whole image or archive
    bool anyBytes = false;
    std::string head;    // the reply's first bytes, for a failure code
};

// Writes the reply to path (created or truncated); a reply that is not a
// whole file of its kind is removed again.
AgentFileReply ReadAgentFile(CAgentSocket& socket, const std::wstring& path, AgentFileKind kind);

}  // namespace qel_phone_link
