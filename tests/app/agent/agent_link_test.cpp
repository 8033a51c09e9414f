// The agent link against the agent double: each event's reply handling,
// and replies that come split, cut short or larger than one read.
#include "main/QelPhoneManagerDlg.h"
#include "agent/agent_protocol.h"
#include "agent_session.h"
#include "device/phone_link_state.h"
#include "device/phone_services.h"

#include <gtest/gtest.h>

using namespace qel_phone_link;

namespace {

// Runs agent requests on the test thread against a simulated phone, then checks what they leave
// behind: shared globals, icon and save files, and messages to the main window. Each test scripts
// the phone through PhoneFolder, calls Request, and reads the results once it returns, holding
// g_lockApps while it looks at the app list. The globals outlive a test, so values are set to a
// known state before the request that should change them. Pump is needed before counting
// list-ready messages; row and backup results are checked without it.
const wchar_t kClassName[] = L"QelAgentLinkTestWindow";

// The window titled "Tobrelin游戏助手", recording what the link tells it.
class MainWindowDouble {
public:
    MainWindowDouble() {
        window_ = CreateMainWindowDouble(kClassName, Procedure);
        // The pointer is stored only once the window exists, so Procedure finds null for messages
        // sent during creation and must test self before recording.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // DestroyWindow calls Procedure again for its closing messages; the vectors are still alive
    // then, because members go only after this body ends.
    ~MainWindowDouble() { DestroyWindow(window_); }

    void Pump() {
        // Takes only messages for this window and stops when none is queued, so a missing message
        // fails an expectation instead of hanging the test.
        MSG msg;
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    int listsReady = 0;
    std::vector<LPARAM> rowsChanged;
    std::vector<LPARAM> backupResults;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<MainWindowDouble*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == UM_APP_LIST_READY) ++self->listsReady;
        if (self && message == UM_APP_ROW_CHANGED) self->rowsChanged.push_back(lParam);
        if (self && message == UM_BACKUP_RESULT) self->backupResults.push_back(lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

// One request, run on this thread to its end.
void Request(const std::string& line) { AgentRequestThreadProc(new std::string(line)); }

class AgentLink : public ::testing::Test {
protected:
    AgentLink() : agent(phone) {
        MakeReady(phone);
        // g_vecApps is global and would still hold the rows of the test before.
        std::lock_guard<std::mutex> hold(g_lockApps);
        g_vecApps.clear();
    }

    std::wstring IconPath(const wchar_t* package) const {
        return AppDir() + L"\\QelDownload\\appicon\\" + package + L".png";
    }
    std::string Fixture(const std::string& relative) const {
        return qel_test::ReadFileBytes(phone.Store().FixturePath(relative));
    }

    // Order matters: agent is constructed from phone, so phone must be declared first, and it is
    // also destroyed after agent.
    PhoneFolder phone;
    AgentDouble agent;
    MainWindowDouble main;
};

TEST_F(AgentLink, PhoneInfoAppListAndIconsEachAfterTheirForward) {
    g_PhoneInfo = _tagPhoneInfo();
    // A planted value: finding it empty after the request shows that the reply replaces the old
    // record, not just the fields it brings.
    g_PhoneInfo.romTotal = "9";
    g_bPhoneInfoPending = 1;
    Request(AgentRequestLine(AgentEvent::kGetPhoneInfo, "0"));
    EXPECT_EQ(0, g_bPhoneInfoPending);
    EXPECT_EQ("samsung", g_PhoneInfo.brand);
    EXPECT_EQ("ARMv7 Processor rev 0 (v7l)", g_PhoneInfo.cpu);
    EXPECT_EQ("11811160064", g_PhoneInfo.totalSpace);
    EXPECT_EQ("", g_PhoneInfo.romTotal);

    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    main.Pump();
    EXPECT_EQ(1, main.listsReady);
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        ASSERT_EQ(2u, g_vecApps.size());
        EXPECT_EQ(CString(L"Tobrelin市场"), g_vecApps[0].name);
        EXPECT_EQ(CString(L"示例游戏"), g_vecApps[1].name);
        EXPECT_EQ(CString(L"com.example.game"), g_vecApps[1].packageName);
        EXPECT_EQ(CString(L"50.00M"), g_vecApps[1].sizeText);
        // Task ids are pinned only by their lower bound and by rising one per row, not by an exact
        // value.
        EXPECT_GE(g_vecApps[0].taskId, 100);
        EXPECT_EQ(g_vecApps[0].taskId + 1, g_vecApps[1].taskId);
    }

    // Removes an icon left by an earlier run, so the file found below must come from this request.
    DeleteFileW(IconPath(L"com.example.game").c_str());
    // A bare word instead of a JSON line: the link itself turns it into one icon request for each
    // listed app.
    Request("getAppIcon");
    // lParam carries the row index, reported in list order.
    EXPECT_EQ((std::vector<LPARAM>{0, 1}), main.rowsChanged);
    EXPECT_EQ(Fixture("icons/com.example.game.png"), qel_test::ReadFileBytes(IconPath(L"com.example.game")));
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        EXPECT_EQ(CString(IconPath(L"com.example.game").c_str()), g_vecApps[1].iconPath);
    }

    const std::string forward = "forward tcp:" + std::to_string(agent.Port()) + " tcp:11148";
    std::vector<std::string> sequence;
    for (const PhoneCall& call : PhoneCalls(phone)) {
        // Other adb calls are left out, so the sequence shows just how forwards and agent
        // connections alternate.
        if (call.tool == "adb" && call.text == forward) sequence.push_back("forward");
        if (call.tool == "agent") sequence.push_back(call.text);
    }
    // The bare getAppIcon line makes a forward and a connection that carries no request; each icon
    // then gets a forward and a connection of its own.
    EXPECT_EQ((std::vector<std::string>{
                  "forward", "{\"event\":\"getPhoneInfo\",\"content\":\"0\"}",
                  "forward", "{\"event\":\"getAppList\",\"content\":\"0\"}",
                  "forward", "(closed without a request)",
                  "forward", "{\"event\":\"getAppIcon\",\"content\":\"com.tobrelin.market\"}",
                  "forward", "{\"event\":\"getAppIcon\",\"content\":\"com.example.game\"}"}),
              sequence);
}

TEST_F(AgentLink, SplitAndLargeRepliesAreReadWhole) {
    // The pause makes a read come back with part of the reply, which must not be taken for its
    // end.
    phone.Set("agent_faults/-", R"({"match":"getAppList","mode":"split","bytes":100,"pause_ms":30})");
    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        EXPECT_EQ(2u, g_vecApps.size());
    }
    // Sixty apps: a reply of many reads.
    for (int i = 0; i < 60; ++i) {
        phone.Set("packages/-", "{\"name\":\"com.example.game" + std::to_string(i) +
                                    "\",\"label\":\"游戏\",\"version_code\":1,\"version_name\":\"1.0\","
                                    "\"size\":1000,\"install_date\":1370000000,\"type\":0,\"game\":true}");
    }
    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    std::lock_guard<std::mutex> hold(g_lockApps);
    // The 2 apps already on the phone plus 60 new ones. A new list replaces the old one; appending
    // to the 2 rows read before would give 64. Game 59 is therefore at index 2 + 59 = 61.
    ASSERT_EQ(62u, g_vecApps.size());
    EXPECT_EQ(CString(L"com.example.game59"), g_vecApps[61].packageName);
}

TEST_F(AgentLink, CutRepliesLeaveNoFile) {
    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    // The match names one package, so the market's icon still arrives whole and only the game's is
    // cut.
    phone.Set("agent_faults/-", R"({"match":"com.example.game","mode":"truncate","bytes":40})");
    DeleteFileW(IconPath(L"com.example.game").c_str());
    Request("getAppIcon");
    EXPECT_FALSE(qel_test::FileExists(IconPath(L"com.example.game")));
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        // A failed icon leaves its own row's path empty and does not disturb the other row.
        EXPECT_EQ(CString(L""), g_vecApps[1].iconPath);
        EXPECT_EQ(CString(IconPath(L"com.tobrelin.market").c_str()), g_vecApps[0].iconPath);
    }

    qel_test::TempDir dir;
    g_strSaveArchivePath = WideToAnsi(dir / L"save.gsv");
    Request(AgentRequestLine(AgentEvent::kGetGsvFile, "com.example.game"));
    EXPECT_EQ(Fixture("saves/com.example.game.gsv"), qel_test::ReadFileBytes(dir / L"save.gsv"));
    // save.gsv is there from the request before, so this also shows that a cut reply leaves no
    // earlier copy under that name.
    phone.Set("agent_faults/-", R"({"match":"getGsvFile","mode":"truncate","bytes":2000})");
    Request(AgentRequestLine(AgentEvent::kGetGsvFile, "com.example.game"));
    EXPECT_FALSE(qel_test::FileExists(dir / L"save.gsv"));
    Request(AgentRequestLine(AgentEvent::kGetGsvFile, "com.tobrelin.market"));
    EXPECT_FALSE(qel_test::FileExists(dir / L"save.gsv"));
    // One result per request, in order: 1 for the saved file, -1 for the cut reply, -13 for the
    // package that yields no save.
    EXPECT_EQ((std::vector<LPARAM>{1, -1, -13}), main.backupResults);

    g_bPhoneInfoPending = 1;
    g_PhoneInfo = _tagPhoneInfo();
    phone.Set("agent_faults/-", R"({"match":"getPhoneInfo","mode":"truncate","bytes":30})");
    Request(AgentRequestLine(AgentEvent::kGetPhoneInfo, "0"));
    // The pending flag must drop on failure too, while a partial reply fills in nothing.
    EXPECT_EQ(0, g_bPhoneInfoPending);
    EXPECT_EQ("", g_PhoneInfo.brand);
}

TEST_F(AgentLink, ResultCodesAndUnsafeContent) {
    g_nAgentPushSaveResult = 0;
    Request(AgentRequestLine(AgentEvent::kPushGsvFile, "mnt/sdcard/QelBackup/user/none.gsv"));
    EXPECT_EQ(-13, g_nAgentPushSaveResult);
    g_nGsUninstallResult = 0;
    Request(AgentRequestLine(AgentEvent::kUninstallGoogle, "0"));
    EXPECT_EQ(1, g_nGsUninstallResult);

    // A listed package that cannot be a file name gets no request.
    phone.Set("packages/1/name", "\"..\\\\..\\\\evil\"");
    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    // Counted after the list request, so the comparison covers only what getAppIcon causes.
    const size_t before = CallsOf(phone, "agent").size();
    Request("getAppIcon");
    const std::vector<std::string> calls = CallsOf(phone, "agent");
    EXPECT_EQ((std::vector<std::string>{"(closed without a request)",
                                        "{\"event\":\"getAppIcon\",\"content\":\"com.tobrelin.market\"}"}),
              std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()));
    // The refused package still gets its row message, so both rows are reported though one request
    // went out.
    EXPECT_EQ(2u, main.rowsChanged.size());

    // Content that names another event is sent as the event it came with.
    g_nGsPushResult = 0;
    Request(AgentRequestLine(AgentEvent::kPushGoogleFile, "reboot\",\"event\":\"reboot"));
    // The quotes inside the content arrive escaped, so the whole text stays one string value and
    // the object keeps a single event.
    EXPECT_EQ("{\"event\":\"pushGoogleFile\",\"content\":\"reboot\\\",\\\"event\\\":\\\"reboot\"}",
              CallsOf(phone, "agent").back());
    EXPECT_NE(0, g_nGsPushResult);
}

TEST_F(AgentLink, NoAgentStillEndsEveryWait) {
    SetEnvironmentVariableW(L"QEL_AGENT_PORT", L"9");
    // Shortens the connection attempt so the two requests below fail quickly.
    SetEnvironmentVariableW(L"QEL_AGENT_CONNECT_MS", L"200");
    g_nAgentPushSaveResult = 0;
    Request(AgentRequestLine(AgentEvent::kPushGsvFile, "x"));
    // No reply can set this, so the link has to write the failure itself, or a caller waiting for
    // a nonzero result would never finish.
    EXPECT_EQ(-1, g_nAgentPushSaveResult);
    Request(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    main.Pump();
    // The window is told even when no list came.
    EXPECT_EQ(1, main.listsReady);
    SetEnvironmentVariableW(L"QEL_AGENT_CONNECT_MS", nullptr);
}

}  // namespace
