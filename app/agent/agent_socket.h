// The TCP client of the agent link: one connection per request to the
// port that adb forwards to the phone.
#pragma once

#include <winsock2.h>

class CAgentSocket {
public:
    CAgentSocket() = default;
    ~CAgentSocket() { Close(); }
    CAgentSocket(const CAgentSocket&) = delete;
    CAgentSocket& operator=(const CAgentSocket&) = delete;

    // 1 when a socket is open (also when it already was).
    int Create(int port, int listen);
    // 1 when connected within timeoutMs.
    int Connect(const char* host, int port, int timeoutMs);
    // The whole length sent: length, -1 on error, -2 when not open.
    int Send(const char* bytes, int length);
    // select's count (0 on time-out), or -1 with the socket error in *error.
    static int WaitReadable(SOCKET socket, int timeoutMs, int* error);
    // One recv: its count, 0 when the agent closed, -1 on error, -2 when not open.
    int Recv(char* buffer, int length);
    int Close();

    SOCKET Handle() const { return m_socket; }

private:
    int m_open = 0;
    int m_listening = 0;
    int m_port = 0;
    char m_host[50] = {};
    SOCKET m_socket = INVALID_SOCKET;
};
