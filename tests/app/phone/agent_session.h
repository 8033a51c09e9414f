// What the main program's phone tests share: the simulated phone with its
// agent double on a port of its own, and the calls it logged.
#pragma once

#include "child_process.h"
#include "phone_fixture.h"

#include <functional>
#include <string>
#include <vector>

// The agent double serving the phone folder; QEL_AGENT_PORT names its port
// to the program for the life of the object.
class AgentDouble {
public:
    explicit AgentDouble(const PhoneFolder& phone);
    ~AgentDouble();
    AgentDouble(const AgentDouble&) = delete;
    AgentDouble& operator=(const AgentDouble&) = delete;
    unsigned short Port() const { return port_; }

private:
    qel_test::ChildProcess agent_;
    unsigned short port_ = 0;
};

// One logged call: the tool ("adb", "agent", ...) and its text.
struct PhoneCall {
    std::string tool;
    std::string text;
};
std::vector<PhoneCall> PhoneCalls(const PhoneFolder& phone);
// The calls of one tool, texts only.
std::vector<std::string> CallsOf(const PhoneFolder& phone, const std::string& tool);

// A phone on the cable that adb reaches, its daemon running.
void MakeReady(const PhoneFolder& phone);

// The fields of each statistics event of this number that reached the web
// stand-in, in the order they came.
std::vector<std::vector<std::string>> StatisticsEvents(const std::string& number);

// Handles this thread's pending window messages.
void Pump();
// Handles window messages until done() holds, at most boundMs; by default
// room for a whole connection (some forty Windows processes) on a loaded machine.
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs = 240000);
