/*
 * Accepts loopback connections and gives each its own thread, which reads one line, works out the
 * answer inside the store's Update, sends it and closes. Listen must succeed before Run, which
 * then blocks. The threads are not waited for and hold a pointer to the server, so the server and
 * its store must outlive them. Sending, with its scripted pauses, happens after Update has
 * returned, so a slow client does not prolong the state change.
 */
#include "agent_server.h"

#include "agent_answer.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace qel_phone {

namespace {

// Checked before each receive, so a line may pass it by one buffer less a byte: 65535 bytes held
// plus 1024 more makes 66559.
const size_t kMaxRequest = 65536;
const DWORD kReceiveTimeoutMs = 30000;
const DWORD kDrainTimeoutMs = 5000;
const int kDefaultSplitBytes = 100;
const int kDefaultSplitPauseMs = 300;

// Made on the heap in Run and deleted by the connection's thread, since Run goes on to the next
// client at once.
struct Connection {
    const AgentServer* server;
    SOCKET socket;
};

void SetReceiveTimeout(SOCKET socket, DWORD ms) {
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// The request up to its line end; empty when the peer closed without one.
std::string ReadRequestLine(SOCKET socket) {
    std::string line;
    char buffer[1024];
    while (line.find('\n') == std::string::npos && line.size() < kMaxRequest) {
        int got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        line.append(buffer, got);
    }
    // Bytes that came before a close or a timeout still count as the line even without a line end,
    // because find_first_of then yields npos and the whole text is kept.
    return line.substr(0, line.find_first_of("\r\n"));
}

// One send may take just part of the bytes, so the rest is offered again; an error ends the
// sending quietly.
void SendAll(SOCKET socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += n;
    }
}

void SendReply(SOCKET socket, const std::string& bytes, const Json::Value& fault) {
    // With no fault scripted this is an empty text, and the whole reply is sent at the end.
    const std::string mode = fault["mode"].asString();
    if (mode == "close") return;
    if (mode == "truncate") {
        // Half the reply goes out by default: 50 bytes of a 101-byte reply.
        return SendAll(socket, bytes.substr(0, fault.get("bytes", int(bytes.size() / 2)).asUInt()));
    }
    if (mode == "split") {
        // At least 1, or the loop below would not advance. By default a 250-byte reply goes out as
        // 100, 100 and 50 bytes with two pauses of 300 ms.
        const size_t piece = std::max(1, fault.get("bytes", kDefaultSplitBytes).asInt());
        for (size_t at = 0; at < bytes.size(); at += piece) {
            if (at > 0) Sleep(fault.get("pause_ms", kDefaultSplitPauseMs).asUInt());
            SendAll(socket, bytes.substr(at, piece));
        }
        return;
    }
    SendAll(socket, bytes);
}

// Closing with unread bytes would reset the connection and lose the reply:
// end the sending side and wait for the client to close.
void Finish(SOCKET socket) {
    shutdown(socket, SD_SEND);
    SetReceiveTimeout(socket, kDrainTimeoutMs);
    char buffer[1024];
    while (recv(socket, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(socket);
}

}  // namespace

AgentServer::~AgentServer() {
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

bool AgentServer::Listen(unsigned short port) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, SOMAXCONN) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The socket stays in listener_ for the destructor to close.
        return false;
    }
    // getsockname has filled in the address, so for port 0 this is the port the system chose.
    port_ = ntohs(address.sin_port);
    return true;
}

void AgentServer::Run() {
    for (;;) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        HANDLE thread = CreateThread(nullptr, 0, ConnectionThread, new Connection{this, client}, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            closesocket(client);
        }
    }
}

DWORD WINAPI AgentServer::ConnectionThread(void* parameter) {
    Connection* connection = static_cast<Connection*>(parameter);
    connection->server->Serve(connection->socket);
    delete connection;
    return 0;
}

void AgentServer::Serve(SOCKET client) const {
    SetReceiveTimeout(client, kReceiveTimeoutMs);
    const std::string line = ReadRequestLine(client);
    if (line.empty()) {
        store_.AppendLog("agent", "(closed without a request)");
        closesocket(client);
        return;
    }
    store_.AppendLog("agent", line);
    AgentRequest request;
    AgentAnswer answer;
    Json::Value fault;
    store_.Update([&](Json::Value& state) {
        // The fault is looked up by the raw line before parsing, so a line that does not parse can
        // meet one too.
        fault = TakeFault(state, "agent_faults", line);
        if (ParseAgentRequest(line, request)) {
            answer = AnswerAgent(request, state, store_);
        } else {
            answer.bytes = CodeReply(-999);
        }
    });
    if (answer.reply) SendReply(client, answer.bytes, fault);
    Finish(client);
}

}  // namespace qel_phone
