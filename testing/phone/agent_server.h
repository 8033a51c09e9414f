// The agent double's TCP side: listens on 127.0.0.1, serves each connection
// on its own thread (one request line, one reply, then close) and plays the
// scripted agent faults: "truncate" (send only the first "bytes"), "split"
// (send pieces of "bytes" with "pause_ms" between) and "close" (no reply).
#pragma once

#include "phone_state.h"

#include <winsock2.h>

namespace qel_phone {

class AgentServer {
public:
    explicit AgentServer(const PhoneStore& store) : store_(store) {}
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;
    ~AgentServer();

    // Port 0 takes any free port; Port() tells which.
    bool Listen(unsigned short port);
    unsigned short Port() const { return port_; }
    // Accepts connections until the listening socket fails.
    void Run();

private:
    static DWORD WINAPI ConnectionThread(void* parameter);
    void Serve(SOCKET client) const;

    const PhoneStore& store_;
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

}  // namespace qel_phone
