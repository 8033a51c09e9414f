/*
 * Wraps one outgoing TCP connection with a bounded connect and plain integer results. The calls go
 * in the order Create, Connect, then Send and Recv; without an open socket, Connect gives 0 and
 * the transfers give -2. Close returns the object to a state from which Create can open a new
 * socket.
 */
#include "agent/agent_socket.h"

#include <ws2tcpip.h>

#include <cstring>

namespace {

bool WinsockReady() {
    // The static initialiser runs WSAStartup once, even when several request threads arrive
    // together, and a failure is remembered for later calls.
    static const bool ready = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    return ready;
}

bool SetBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

}  // namespace

int CAgentSocket::Create(int port, int listen) {
    if (m_open) return 1;
    if (!WinsockReady()) return 0;
    m_port = port;
    m_host[0] = '\0';
    m_listening = listen;
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_open = m_socket != INVALID_SOCKET;
    return m_open;
}

int CAgentSocket::Connect(const char* host, int port, int timeoutMs) {
    if (!m_open || m_listening || !host || !*host) return 0;
    // At most 49 characters are copied, so the last byte keeps its initial zero and ends the text.
    strncpy(m_host, host, sizeof m_host - 1);
    m_port = port;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(m_host, nullptr, &hints, &found) != 0 || !found) return 0;
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<u_short>(port));
    // Non-blocking mode makes connect return at once, so that select below can bound the wait.
    // Blocking mode is then restored for the later send and recv calls.
    SetBlocking(m_socket, false);
    connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    SetBlocking(m_socket, true);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(m_socket, &writable);
    FD_SET(m_socket, &failed);
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // A refused connection shows up in the failed set, which ends the wait early and gives 0.
    return select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(m_socket, &writable) ? 1 : 0;
}

int CAgentSocket::Send(const char* bytes, int length) {
    if (!m_open) return -2;
    int sent = 0;
    // One send may take only part of the data, so the rest is offered again until all of it is
    // accepted.
    while (sent < length) {
        const int n = send(m_socket, bytes + sent, length - sent, 0);
        if (n <= 0) return -1;
        sent += n;
    }
    return sent;
}

int CAgentSocket::WaitReadable(SOCKET socket, int timeoutMs, int* error) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int count = select(0, &readable, nullptr, nullptr, &wait);
    if (count == SOCKET_ERROR) {
        if (error) *error = WSAGetLastError();
        return -1;
    }
    return count;
}

int CAgentSocket::Recv(char* buffer, int length) {
    if (!m_open) return -2;
    const int n = recv(m_socket, buffer, length, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

// May be called repeatedly: the destructor calls it again after an explicit Close, and m_open
// keeps the handle from being closed twice.
int CAgentSocket::Close() {
    if (m_open) closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    m_open = 0;
    return 1;
}
