#include "agent_session.h"

#include "Wnd.h"
#include "web_standin.h"

#include <gtest/gtest.h>

AgentDouble::AgentDouble(const PhoneFolder& phone) {
    // Port 0 lets the system choose a free port, so the real number is known only from the agent's
    // first output line.
    EXPECT_TRUE(agent_.Start(L"\"" + qel_test::BesideTest(L"phone_agent.exe") + L"\" --dir \"" + phone.Path() +
                             L"\" --port 0"));
    std::string line;
    EXPECT_TRUE(agent_.ReadLine(line));
    EXPECT_EQ(0u, line.find("listening 127.0.0.1:")) << line;
    port_ = static_cast<unsigned short>(atoi(line.substr(line.find(':') + 1).c_str()));
    SetEnvironmentVariableW(L"QEL_AGENT_PORT", std::to_wstring(port_).c_str());
}

AgentDouble::~AgentDouble() {
    SetEnvironmentVariableW(L"QEL_AGENT_PORT", nullptr);
    agent_.Wait();
}

std::vector<PhoneCall> PhoneCalls(const PhoneFolder& phone) {
    std::vector<PhoneCall> calls;
    for (const std::string& line : phone.LogLines()) {
        const size_t tool = line.find('\t');
        const size_t text = line.find('\t', tool + 1);
        // A log line is a first field, the tool and the text, parted by tabs; shorter lines are
        // skipped. "7\tadb\tdevices" gives "adb" and "devices", and later tabs stay in the text.
        if (tool == std::string::npos || text == std::string::npos) continue;
        calls.push_back({line.substr(tool + 1, text - tool - 1), line.substr(text + 1)});
    }
    return calls;
}

std::vector<std::string> CallsOf(const PhoneFolder& phone, const std::string& tool) {
    std::vector<std::string> texts;
    for (const PhoneCall& call : PhoneCalls(phone)) {
        if (call.tool == tool) texts.push_back(call.text);
    }
    return texts;
}

void MakeReady(const PhoneFolder& phone) {
    phone.Set("usb", "\"ready\"");
    phone.Set("server_running", "true");
}

namespace {

std::string PercentDecoded(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // Decodes "%41b" to "Ab". A percent sign without two characters after it is copied as it
        // is, and so is a plus sign.
        if (text[i] == '%' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

}  // namespace

std::vector<std::vector<std::string>> StatisticsEvents(const std::string& number) {
    std::vector<std::vector<std::string>> events;
    for (const qel_test::StandInRequest& request : qel_test::WebStandIn::RequestsTo("/qel_tongji.php")) {
        const std::string prefix = "number=" + number + "&content=";
        if (request.queryBytes.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string content = PercentDecoded(request.queryBytes.substr(prefix.size()));
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits at byte 1 and keeps empty fields, so n joiners give n + 1 fields.
        for (size_t joiner; (joiner = content.find('\x01', start)) != std::string::npos; start = joiner + 1)
            fields.push_back(content.substr(start, joiner - start));
        fields.push_back(content.substr(start));
        events.push_back(fields);
    }
    return events;
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // MFC gets the message first for dialog keys and the like; one it has handled must not be
        // dispatched again.
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD boundMs) {
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    while (!done()) {
        if (GetTickCount64() >= deadline) return false;
        // Wakes at least every 50 ms, since done() may depend on another process or thread that
        // posts no message here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    return true;
}
