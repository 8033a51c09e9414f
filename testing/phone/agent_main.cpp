// phone_agent.exe: the agent double. Serves the phone folder's state on
// 127.0.0.1 (port 11144 unless --port says otherwise) and prints
// "listening 127.0.0.1:<port>" once it accepts connections. Started with a
// pipe as standard input it ends when that pipe closes.
//   phone_agent [--dir <phone folder>] [--port <port>]
#include "agent_server.h"
#include "phone_text.h"
#include "tool_main.h"

#include <windows.h>

#include <cstdlib>

using namespace qel_phone;

namespace {

const unsigned short kAgentPort = 11144;

DWORD WINAPI EndWithInput(void*) {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    ExitProcess(0);
}

}  // namespace

int main() {
    const std::vector<std::string> args = ToolArguments();
    std::wstring folder;
    unsigned short port = kAgentPort;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--dir") folder = FromUtf8(args[i + 1]);
        if (args[i] == "--port") port = static_cast<unsigned short>(std::atoi(args[i + 1].c_str()));
    }
    if (folder.empty()) folder = ToolPhoneFolder();
    if (folder.empty()) return 1;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    PhoneStore store(folder);
    AgentServer server(store);
    if (!server.Listen(port)) {
        PrintBytes(true, "error: cannot listen on 127.0.0.1:" + std::to_string(port) + "\r\n");
        return 1;
    }
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE) {
        CloseHandle(CreateThread(nullptr, 0, EndWithInput, nullptr, 0, nullptr));
    }
    PrintBytes(false, "listening 127.0.0.1:" + std::to_string(server.Port()) + "\r\n");
    server.Run();
    return 0;
}
