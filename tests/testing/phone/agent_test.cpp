// The agent double over TCP: every event's reply and code, the phone
// changes some of them make, and the scripted faults.
#include "phone_fixture.h"

#include "support/test_process.h"
#include "phone_files.h"

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

using namespace qel_phone;

namespace {

// The reply as a whole, plus the size of each recv, by which the split fault can be told from a
// reply sent in one go.
struct Received {
    std::string bytes;
    std::vector<int> reads;  // size of each read
};

// The content goes in as it is, without JSON escapes, so callers pass only text free of quotes and
// backslashes.
std::string Event(const std::string& event, const std::string& content) {
    return "{\"event\":\"" + event + "\",\"content\":\"" + content + "\"}\r\n";
}

std::string Fixture(const PhoneFolder& phone, const std::string& relative) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(phone.Store().FixturePath(relative), bytes)) << relative;
    return bytes;
}

class Agent : public ::testing::Test {
protected:
    Agent() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // Port 0 lets the system pick a free port, so the agent does not collide with another
        // program; the port chosen is read from its first line.
        EXPECT_TRUE(agent_.Start(L"\"" + qel_test::BesideTest(L"phone_agent.exe") + L"\" --dir \"" + phone.Path() +
                                 L"\" --port 0"));
        std::string line;
        // This line also tells that the agent is listening, so no test connects too early.
        EXPECT_TRUE(agent_.ReadLine(line));
        EXPECT_EQ(0u, line.find("listening 127.0.0.1:")) << line;
        port_ = static_cast<unsigned short>(atoi(line.substr(line.find(':') + 1).c_str()));
    }
    ~Agent() override { WSACleanup(); }

    // The caller owns the socket and has to close it.
    SOCKET Connect() const {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address));
        return s;
    }

    // One request on its own connection; reads until the agent closes.
    Received Ask(const std::string& line) const {
        SOCKET s = Connect();
        EXPECT_EQ(static_cast<int>(line.size()), send(s, line.data(), static_cast<int>(line.size()), 0));
        Received received;
        char buffer[1024];
        int got;
        // The loop ends when recv gives 0, the agent having closed, or a negative error. The close
        // is the only end mark used, so an agent that kept the connection open would hang the test
        // here.
        while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) {
            received.bytes.append(buffer, got);
            received.reads.push_back(got);
        }
        closesocket(s);
        return received;
    }

    void MakePhoneFile(const std::string& phonePath) const {
        std::wstring local = phone.Store().LocalPath(phonePath);
        ASSERT_TRUE(MakeFolders(FolderOf(local)));
        ASSERT_TRUE(WriteWholeFile(local, "PK"));
    }

    // Declared before agent_, so it exists when the agent is started on its folder and is
    // destroyed only after the agent's process object.
    PhoneFolder phone;

private:
    qel_test::ChildProcess agent_;
    unsigned short port_ = 0;
};

// A whole reply without content: Code(-13) is {"code":-13,"content":""}.
std::string Code(int code) { return "{\"code\":" + std::to_string(code) + ",\"content\":\"\"}"; }

}  // namespace

TEST_F(Agent, AnswersEachEvent) {
    // The files are made under both names of the card, and the requests name them without the
    // leading slash; each spelling has to lead to the same file.
    MakePhoneFile("/sdcard/QelBackup/user/1370000000.gsv");
    MakePhoneFile("/mnt/sdcard/tobrelin/market/gsf/gs.zip");
    struct Case {
        std::string line;
        std::string reply;
    } cases[] = {
        {Event("getAppIcon", "com.example.game"), Fixture(phone, "icons/com.example.game.png")},
        {Event("getAppIcon", "com.absent"), Code(-999)},
        {Event("getGsvFile", "com.example.game"), Fixture(phone, "saves/com.example.game.gsv")},
        {Event("getGsvFile", "com.tobrelin.market"), Code(-13)},
        {Event("getGsvFile", "com.absent"), Code(-12)},
        {Event("pushGsvFile", "mnt/sdcard/QelBackup/user/1370000000.gsv"), Code(1)},
        {Event("pushGsvFile", "mnt/sdcard/QelBackup/user/none.gsv"), Code(-13)},
        {Event("uninstallGoogle", "0"), Code(1)},
        {Event("pushGoogleFile", "mnt/sdcard/tobrelin/market/gsf/gs.zip"), Code(1)},
        {Event("pushGoogleFile", "mnt/sdcard/tobrelin/market/gsf/none.zip"), Code(-13)},
        {Event("reboot", "0"), ""},
        {Event("getWeather", "0"), Code(-999)},
    };
    // The order of the table counts: uninstallGoogle clears the phone's google flag, and the push
    // of gs.zip after it sets it to "1" again, as checked below.
    for (const Case& c : cases) EXPECT_EQ(c.reply, Ask(c.line).bytes) << c.line;
    // A save of more than 1024 bytes cannot fit into one read of Ask's buffer, so the compared
    // reply was put together from several.
    EXPECT_GT(Fixture(phone, "saves/com.example.game.gsv").size(), 1024u);

    const std::string info = Ask(Event("getPhoneInfo", "0")).bytes;
    EXPECT_EQ(0u, info.find("{\"code\":1,\"content\":[{")) << info;
    EXPECT_NE(std::string::npos, info.find("\"google\":\"1\""));
    const std::string apps = Ask(Event("getAppList", "0")).bytes;
    EXPECT_NE(std::string::npos, apps.find("\"packageName\":\"com.example.game\"")) << apps;

    std::vector<std::string> log = phone.LogLines();
    // Twelve cases and the two requests after them make 14 log lines. They stand in order because
    // Ask returns only when its connection has ended.
    ASSERT_EQ(14u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("\tagent\t{\"event\":\"getAppIcon\",\"content\":\"com.example.game\"}"));
}

TEST_F(Agent, CodesFollowThePhone) {
    // Entry 1 of the list, counted from 0, is the package asked for below; its save code replaces
    // the usual answer.
    phone.Set("packages/1/save_code", "-14");
    // The file to push exists, so -999 can come only from this setting.
    phone.Set("agent_codes/pushGoogleFile", "-999");
    MakePhoneFile("/sdcard/tobrelin/market/gsf/gs.zip");
    EXPECT_EQ(Code(-14), Ask(Event("getGsvFile", "com.example.game")).bytes);
    EXPECT_EQ(Code(-999), Ask(Event("pushGoogleFile", "mnt/sdcard/tobrelin/market/gsf/gs.zip")).bytes);
    EXPECT_EQ(Code(1), Ask(Event("uninstallGoogle", "0")).bytes);
    EXPECT_EQ("0", phone.State()["phone_info"]["google"].asString());

    phone.Set("phone_info/root", "\"0\"");
    // Without root these four all give -11. The content is a package name even for the pushes, so
    // root is checked before the content is.
    for (const char* event : {"getGsvFile", "pushGsvFile", "pushGoogleFile", "uninstallGoogle"}) {
        EXPECT_EQ(Code(-11), Ask(Event(event, "com.example.game")).bytes) << event;
    }
}

TEST_F(Agent, ScriptedFaults) {
    // The undisturbed reply, taken before any fault is set, is the measure for those below. It
    // must exceed 200 bytes so that the split leaves a second part.
    const std::string full = Ask(Event("getPhoneInfo", "0")).bytes;
    ASSERT_GT(full.size(), 200u);

    phone.Set("agent_faults/-", R"({"match":"getPhoneInfo","mode":"truncate","bytes":10})");
    EXPECT_EQ(full.substr(0, 10), Ask(Event("getPhoneInfo", "0")).bytes);

    phone.Set("agent_faults/-", R"({"match":"getPhoneInfo","mode":"split","bytes":200,"pause_ms":500})");
    Received split = Ask(Event("getPhoneInfo", "0"));
    EXPECT_EQ(full, split.bytes);
    // TCP may cut a part into smaller reads, so only bounds are checked. The 500 ms pause keeps
    // the second part out of the first read, which therefore holds at most 200 bytes.
    ASSERT_GE(split.reads.size(), 2u);
    EXPECT_LE(split.reads[0], 200);

    // Without a "match" the fault applies whatever the event is.
    phone.Set("agent_faults/-", R"({"mode":"close"})");
    EXPECT_EQ("", Ask(Event("getAppList", "0")).bytes);

    // A client that connects and closes without a byte does not stop the agent.
    closesocket(Connect());
    // The full reply also shows that the earlier faults are used up.
    EXPECT_EQ(full, Ask(Event("getPhoneInfo", "0")).bytes);
    EXPECT_TRUE(phone.WaitForLog("\tagent\t(closed without a request)"));
}
