// qel_adb.exe: the adb double. Answers one command line from the phone
// folder's state, records it in the call log and exits.
#include "adb_dispatch.h"
#include "command_line.h"
#include "tool_main.h"

#include <windows.h>

using namespace qel_phone;

namespace {

const DWORD kPollMs = 100;

bool DeviceReady(const Json::Value& state) {
    return DeviceError(state, "").empty() && state["devices_mode"].asString() != "daemon_fails";
}

// Returns when the phone is ready, or false when the daemon was killed meanwhile.
bool WaitForDevice(const PhoneStore& store, int serverGeneration) {
    for (;;) {
        Json::Value state = store.Load();
        if (DeviceReady(state)) return true;
        if (state["server_generation"].asInt() != serverGeneration) return false;
        Sleep(kPollMs);
    }
}

void Print(const AdbReply& reply) {
    Sleep(reply.silentMs);
    for (size_t i = 0; i < reply.chunks.size(); ++i) {
        if (i > 0) Sleep(reply.paceMs);
        PrintBytes(reply.chunks[i].toStderr, reply.chunks[i].text);
    }
}

}  // namespace

int main() {
    const std::vector<std::string> args = ToolArguments();
    const std::wstring folder = ToolPhoneFolder();
    if (folder.empty()) return 1;
    PhoneStore store(folder);
    AdbReply reply;
    if (!store.Update([&](Json::Value& state) { reply = AnswerAdb(args, state, store); })) {
        PrintBytes(true, "error: the phone's state cannot be stored\r\n");
        return 1;
    }
    // Logged once answered, so that a reader of the log sees its effect on the phone.
    store.AppendLog(LogName("adb"), JoinArgs(args));
    if (reply.waitForDevice && !WaitForDevice(store, reply.serverGeneration)) reply.exitCode = 1;
    Print(reply);
    return reply.exitCode;
}
