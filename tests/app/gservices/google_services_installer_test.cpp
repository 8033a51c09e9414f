// The Google-services installer against the web stand-in and the simulated
// phone: the offer query, a damaged download refused before anything reaches
// the phone, a failed download tried again, a whole install followed by a
// removal the agent first refuses, and the wait for an apps list that never
// ends loading.
#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "helper/detached_thread.h"
#include "agent_session.h"
#include "download_engine.h"
#include "dskinlite.h"
#include "gservices/google_services_dialog.h"
#include "gservices/google_services_resource.h"
#include "gservices/gs_query.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <process.h>
#include <windows.h>

#include <functional>

using qel_test::WebStandIn;

namespace {

const char kQueryPath[] = "/qel427/qel_gsfinstaller.php";
// ConfirmRemoval finds the confirmation by this title alone, so it must match the window's text
// exactly.
const wchar_t kConfirmTitle[] = L"卸载谷歌服务";
const wchar_t kWindowClass[] = L"QelGsTestMainWindow";

// The main window as the dialog sees it: titled "Tobrelin游戏助手", it sends
// each posted request line on to the agent, as the program's own does.
class MainWindowDouble {
public:
    MainWindowDouble() { window_ = CreateMainWindowDouble(kWindowClass, Procedure); }
    ~MainWindowDouble() { DestroyWindow(window_); }

    // The apps tab's refresh button, disabled as while the list loads.
    void LoadAppListForever() {
        // Nothing in this class enables the button again, so the list looks as if it were loading
        // until the window is destroyed, which takes this child with it.
        CreateWindowW(L"BUTTON", L"", WS_CHILD | WS_DISABLED, 0, 0, 10, 10, window_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_BTN_REFRESH_APPS)), GetModuleHandleW(nullptr),
                      nullptr);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == UM_AGENT_REQUEST && wParam) {
            // The text is copied because the thread may still need it after this call returns. A
            // started thread takes over the copy; if none starts, it is deleted here. The answer
            // is 1 in both cases.
            auto* line = new std::string(reinterpret_cast<const char*>(wParam));
            if (!StartDetachedThread(AgentRequestThreadProc, line)) delete line;
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

std::wstring ItemText(HWND dialog, const wchar_t* item) {
    // Zeroed so that an item for which nothing is written reads as empty text.
    wchar_t text[256] = {};
    dsGetDrawItemValue(dialog, item, text, 256);
    return text;
}

// IsWindowVisible also looks at the parents, so a button in a dialog that isn't shown counts as
// hidden. An id the dialog lacks gives false too.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// Sent, not posted: the handler has finished when this returns, so tests can check what it changed
// on the very next line. It goes straight to the dialog, so the button itself may be hidden or
// disabled.
void Click(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Answers the removal's confirmation with OK once it is open.
void CALLBACK ConfirmRemoval(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer keeps firing until the confirmation exists, so early ticks do nothing. It is
    // stopped before OK is posted, so the answer is given once.
    if (HWND confirm = FindWindowW(nullptr, kConfirmTitle)) {
        KillTimer(nullptr, timer);
        PostMessageW(confirm, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
}

std::wstring LocalPackage() { return CCommonHelper().GetAppDir() + L"\\QelDownload\\tool\\gs.zip"; }

std::string BuiltPackage() { return qel_test::ReadFileBytes(qel_test::BesideTest(L"web-files\\gs_small.apk")); }

class GsInstaller : public ::testing::Test {
protected:
    // The agent is built on the phone, which therefore has to be declared before it. The body runs
    // after all three members exist, so the main window is already there.
    GsInstaller() : agent(phone) {
        MakeReady(phone);
        init(0);
        EXPECT_EQ(1, dsLoadSkin(L"skin", 0));
        WebStandIn::Reset();
        _tagPhoneInfo info;
        info.model = "GT-I9300";
        info.sysversioncode = "16";
        info.root = "1";
        info.google = "0";
        StorePhoneInfo(info);
        // The phone's own state and the program's record of it are separate, so both are set to
        // say that the services are absent.
        phone.Set("phone_info/google", "\"0\"");
    }
    ~GsInstaller() override {
        // The limits are variables of the whole process; left set, they would shorten or stretch
        // the waits of later tests.
        for (const wchar_t* limit : {L"QEL_AGENT_CONNECT_MS", L"QEL_AGENT_REPLY_MS"})
            SetEnvironmentVariableW(limit, nullptr);
        uninit();
        dsExitSkin();
        // A package left here would break the later check that a refused download leaves no local
        // file.
        DeleteFileW(LocalPackage().c_str());
    }

    // The dialog as the program opens it, once its offer is on screen (the
    // size of the large package is the last thing shown).
    HWND Open(CGsDlg& dialog) {
        EXPECT_TRUE(dialog.Create(IDD_GOOGLE_SERVICES));
        dialog.ShowWindow(SW_SHOW);
        EXPECT_TRUE(PumpUntil([&] {
            return Enabled(dialog.m_hWnd, IDC_GS_INSTALL_MIN) && !ItemText(dialog.m_hWnd, L"MaxSize").empty();
        }));
        return dialog.m_hWnd;
    }

    // Runs until the result of an install or removal is on screen with the
    // button its worker shows last.
    bool Finished(HWND dialog, int lastButton) {
        return PumpUntil([&] { return dsGetDrawItemVisible(dialog, 31) == 1 && Visible(dialog, lastButton); });
    }

    // Searches the text of each recorded call, so the event name may stand anywhere in it.
    bool AgentAsked(const char* event) const {
        for (const std::string& call : CallsOf(phone, "agent")) {
            if (call.find(event) != std::string::npos) return true;
        }
        return false;
    }

    // Looks in the local folder that stands for the phone's storage, where a pushed file ends up.
    bool PhoneHasPackage() const {
        return qel_test::FileExists(phone.Store().LocalPath("/mnt/sdcard/tobrelin/market/gsf/gs.zip"));
    }

    PhoneFolder phone;
    AgentDouble agent;
    MainWindowDouble main;
};

TEST_F(GsInstaller, OfferTakenFromReplyAndKeptWhenAReplyFails) {
    CCommonHelper helper;
    const std::wstring url = helper.MultiToWide(GsQueryUrlForPhone(helper.WideToMulti(WebStandIn::Host()), {}));
    ASSERT_EQ(1, helper.FetchGsPackageInfo(url));
    // Kept as its own copy, to compare with what is stored after the failing replies. offers[0] is
    // the small package and offers[1] the large one.
    const GsPackageInfo offer = CopyGsPackageInfo();
    const std::string built = BuiltPackage();
    EXPECT_EQ(WebStandIn::Url(L"/files/gs_large.apk"), offer.offers[1].url);
    EXPECT_EQ(static_cast<long long>(built.size()), offer.offers[0].sizeBytes);
    // An MD5 written in hex has 32 digits.
    EXPECT_EQ(32u, offer.offers[0].md5.size());
    const auto requests = WebStandIn::RequestsTo(kQueryPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("VuvoRO/1.0", requests[0].Header("User-Agent"));

    // A compressed reply is accepted like a plain one; the two modes after it fail and must not
    // touch the stored offer.
    WebStandIn::SetFault(kQueryPath, "gzip", 0, 1);
    EXPECT_EQ(1, helper.FetchGsPackageInfo(url));
    for (const char* mode : {"badjson", "500"}) {
        WebStandIn::SetFault(kQueryPath, mode, 0, 1);
        EXPECT_EQ(0, helper.FetchGsPackageInfo(url)) << mode;
    }
    EXPECT_EQ(offer.offers[0].url, CopyGsPackageInfo().offers[0].url);
    EXPECT_EQ(offer.offers[1].md5, CopyGsPackageInfo().offers[1].md5);
}

TEST_F(GsInstaller, DamagedPackageRefusedBeforeAnythingReachesThePhone) {
    const std::string built = BuiltPackage();
    ASSERT_FALSE(built.empty());
    std::string damaged = built;
    // One changed byte in the middle keeps the length, so a size check would pass and only the
    // checksum can notice. XOR with a non-zero value is sure to change the byte.
    damaged[damaged.size() / 2] ^= 0x5A;
    ASSERT_TRUE(WebStandIn::PutFile("gs_small.apk", damaged));

    CGsDlg dialog;
    const HWND window = Open(dialog);
    EXPECT_EQ(L"大小：" + GsMegabytes(static_cast<long long>(built.size())), ItemText(window, L"MinSize"));
    Click(window, IDC_GS_INSTALL_MIN);
    ASSERT_TRUE(Finished(window, IDC_GS_REINSTALL));
    EXPECT_EQ(L"下载失败！", ItemText(window, L"result"));
    EXPECT_EQ(L"文件校验失败，请重新下载", ItemText(window, L"cause"));
    EXPECT_EQ(1, dsGetDrawItemVisible(window, 33));
    // The refused file is gone from the PC as well. The checks after it cover each way to the
    // phone: the file itself, an adb push and a request to the agent.
    EXPECT_FALSE(qel_test::FileExists(LocalPackage()));
    EXPECT_FALSE(PhoneHasPackage());
    for (const std::string& call : CallsOf(phone, "adb")) EXPECT_EQ(std::string::npos, call.find("push")) << call;
    EXPECT_FALSE(AgentAsked("pushGoogleFile"));
    dialog.DestroyWindow();
    // Puts the intact package back for the tests that follow.
    WebStandIn::PutFile("gs_small.apk", built);
}

TEST_F(GsInstaller, FailedDownloadOffersTheSamePackageAgain) {
    // The fault covers one request only: the second download below succeeds without a reset.
    WebStandIn::SetFault("/files/gs_large.apk", "404", 0, 1);
    CGsDlg dialog;
    const HWND window = Open(dialog);
    Click(window, IDC_GS_INSTALL_MAX);
    // Item 23 goes with the large package and item 22 with the small one; the click handler shows
    // it before the download has ended.
    EXPECT_EQ(1, dsGetDrawItemVisible(window, 23));
    ASSERT_TRUE(Finished(window, IDC_GS_REINSTALL));
    EXPECT_EQ(L"下载失败！", ItemText(window, L"result"));
    EXPECT_EQ(L"网络异常，请检查网络后重试", ItemText(window, L"cause"));
    EXPECT_FALSE(PhoneHasPackage());

    // The button repeats the last choice. Item 23 and the second request for the large file show
    // that it did not fall back to the small package.
    Click(window, IDC_GS_REINSTALL);
    EXPECT_EQ(1, dsGetDrawItemVisible(window, 23));
    ASSERT_TRUE(Finished(window, IDC_GS_OK));
    EXPECT_EQ(L"安装成功！", ItemText(window, L"result"));
    EXPECT_EQ(2u, WebStandIn::RequestsTo("/files/gs_large.apk").size());
    dialog.DestroyWindow();
}

TEST_F(GsInstaller, InstalledThenRemovedAfterTheAgentRefusedOnce) {
    CGsDlg dialog;
    HWND window = Open(dialog);
    // The record says the services are absent, so there is nothing to remove and the install
    // button has its plain caption.
    EXPECT_FALSE(Visible(window, IDC_GS_UNINSTALL_MIN));
    wchar_t caption[32] = {};
    GetDlgItemTextW(window, IDC_GS_INSTALL_MIN, caption, 32);
    EXPECT_STREQ(L"安装", caption);
    Click(window, IDC_GS_INSTALL_MIN);
    EXPECT_TRUE(Visible(window, IDC_GS_CANCEL));
    EXPECT_EQ(1, dsGetDrawItemVisible(window, 22));
    ASSERT_TRUE(Finished(window, IDC_GS_OK));
    EXPECT_EQ(L"安装成功！", ItemText(window, L"result"));
    EXPECT_EQ(L"请重启手机，使谷歌服务生效", ItemText(window, L"cause"));
    EXPECT_EQ(L"正在安装，文件较大请耐心等待...", ItemText(window, L"state"));
    EXPECT_FALSE(Visible(window, IDC_GS_CANCEL));
    EXPECT_TRUE(PhoneHasPackage());
    // The phone's state changes only if the agent carried out the install, so this checks more
    // than the text on screen.
    EXPECT_EQ("1", phone.State()["phone_info"]["google"].asString());
    dialog.DestroyWindow();

    // The second dialog goes by the program's record, so the test stores "1" there before opening
    // it; that brings up the removal button and the reinstall caption.
    _tagPhoneInfo info = CopyPhoneInfo();
    info.google = "1";
    StorePhoneInfo(info);
    // The agent will answer the removal with -11, which the dialog words as a failure to get root
    // rights.
    phone.Set("agent_codes/uninstallGoogle", "-11");
    CGsDlg again;
    window = Open(again);
    GetDlgItemTextW(window, IDC_GS_INSTALL_MIN, caption, 32);
    EXPECT_STREQ(L"重新安装", caption);
    ASSERT_TRUE(Visible(window, IDC_GS_UNINSTALL_MIN));
    // Has to be set before the click, which does not return until the confirmation has been
    // answered.
    SetTimer(nullptr, 0, 50, ConfirmRemoval);
    Click(window, IDC_GS_UNINSTALL_MIN);
    EXPECT_EQ(L"正在卸载，请耐心等待...", ItemText(window, L"state"));
    ASSERT_TRUE(Finished(window, IDC_GS_REUNINSTALL));
    EXPECT_EQ(L"卸载失败！", ItemText(window, L"result"));
    EXPECT_EQ(L"获取root权限失败", ItemText(window, L"cause"));
    // A failed removal offers only the removal again, not the install.
    EXPECT_FALSE(Visible(window, IDC_GS_REINSTALL));
    EXPECT_EQ("1", phone.State()["phone_info"]["google"].asString());

    phone.Set("agent_codes/uninstallGoogle", "1");
    // The first timer ended itself after its answer, so the second confirmation needs a new one.
    SetTimer(nullptr, 0, 50, ConfirmRemoval);
    Click(window, IDC_GS_REUNINSTALL);
    ASSERT_TRUE(Finished(window, IDC_GS_OK));
    EXPECT_EQ(L"卸载成功！", ItemText(window, L"result"));
    EXPECT_EQ(L"请重启手机，使更改生效", ItemText(window, L"cause"));
    EXPECT_EQ("0", phone.State()["phone_info"]["google"].asString());
    again.DestroyWindow();
}

// An apps list that never ends loading holds the agent's answer back no
// longer than the link's own limits: the install and the removal fail.
TEST_F(GsInstaller, AppListStillLoadingAfterTheLinkLimitsFailsInstallAndRemoval) {
    main.LoadAppListForever();
    // One millisecond each, so the wait for the list runs out almost at once.
    SetEnvironmentVariableW(L"QEL_AGENT_CONNECT_MS", L"1");
    SetEnvironmentVariableW(L"QEL_AGENT_REPLY_MS", L"1");
    CGsDlg dialog;
    const HWND window = Open(dialog);
    Click(window, IDC_GS_INSTALL_MIN);
    ASSERT_TRUE(Finished(window, IDC_GS_REINSTALL));
    EXPECT_EQ(L"安装失败！", ItemText(window, L"result"));
    // A lone space, not an empty text: this failure has no cause to show.
    EXPECT_EQ(L" ", ItemText(window, L"cause"));
    // The file is copied before the wait for the list, so it is on the phone although the agent is
    // never asked to install it.
    EXPECT_TRUE(PhoneHasPackage());

    SetTimer(nullptr, 0, 50, ConfirmRemoval);
    // The record still says the services are absent; the click works all the same because it is
    // sent to the dialog, not to the button.
    Click(window, IDC_GS_UNINSTALL_MIN);
    ASSERT_TRUE(Finished(window, IDC_GS_REUNINSTALL));
    EXPECT_EQ(L"卸载失败！", ItemText(window, L"result"));
    EXPECT_EQ(L" ", ItemText(window, L"cause"));
    EXPECT_FALSE(AgentAsked("pushGoogleFile"));
    EXPECT_FALSE(AgentAsked("uninstallGoogle"));
    dialog.DestroyWindow();
}

// Closing the dialog ends a removal that waits for the apps list, however
// long the link's limits are.
TEST_F(GsInstaller, ClosingTheDialogEndsTheWaitForTheAppList) {
    main.LoadAppListForever();
    // One hour, so a worker that ends within the test's own wait ended because the dialog closed.
    SetEnvironmentVariableW(L"QEL_AGENT_REPLY_MS", L"3600000");
    CGsDlg dialog;
    const HWND window = Open(dialog);
    // Started directly, which skips the confirmation and gives a handle to wait on; that handle is
    // closed below.
    const auto worker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, GsUninstallThreadProc, window, 0, nullptr));
    ASSERT_NE(nullptr, worker);
    Click(window, IDCANCEL);
    dialog.DestroyWindow();
    // Polls with a zero timeout while messages are pumped. A blocking wait would leave messages
    // the worker sends to this thread's windows unanswered, and both could hang.
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; }));
    CloseHandle(worker);
    // Handles what the worker posted before it ended, so a late request line would reach the main
    // window before the check.
    Pump();
    EXPECT_FALSE(AgentAsked("uninstallGoogle"));
}

}  // namespace
