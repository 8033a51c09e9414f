// The main window's pages against the web stand-in: start and device pages
// as requested from it, page commands through real BeforeNavigate2 events
// and from frames that may not give them, the error page's retry, search,
// page login and logout, the login and feedback dialogs, and the root tool's
// two buttons when the tool is missing.
#include "pages/LoginDlg.h"
#include "pages/QaDlg.h"
#include "main/QelPhoneManagerDlg.h"
#include "main_window_fixture.h"
#include "pages/HomeChildDlg.h"
#include "dskinlite.h"
#include "pages/pages_resource.h"
#include "support/test_process.h"
#include "support/dialog_answer.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>

using qel_test::StandInRequest;
using qel_test::WebStandIn;

namespace {

// Handles one round of messages: waits up to 50 ms for one, then takes all that are queued. Waits
// and fixed numbers of rounds are both built on it.
void PumpOnce() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Offers the message to the windows' PreTranslateMessage first, as the MFC message loop
        // does. A message used up there must not be dispatched again.
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Handles messages until done() holds; false after 30 s.
bool PumpUntil(const std::function<bool()>& done) {
    // Unsigned arithmetic keeps the elapsed time right even when the tick count wraps to zero
    // during the wait.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 30000) return false;
        PumpOnce();
    }
    return true;
}

// The first logged request to path whose raw query contains text.
bool Requested(const std::string& path, const std::string& text, StandInRequest* found = nullptr) {
    // An empty text is found in any query, so passing one asks only whether the path was requested
    // at all.
    for (const StandInRequest& r : WebStandIn::RequestsTo(path))
        if (r.queryBytes.find(text) != std::string::npos) {
            // Written only on a match; otherwise the caller's request keeps its old content.
            if (found) *found = r;
            return true;
        }
    return false;
}

// The browser controls load through this thread's messages, so the log is polled while messages
// are handled; a plain sleep would stop the loading that is waited for.
bool WaitForRequest(const std::string& path, const std::string& text, StandInRequest* found = nullptr) {
    return PumpUntil([&] { return Requested(path, text, found); });
}

std::wstring PageHost() { return WebStandIn::Url(L""); }

// All tests share one window, so tabs, user and phone carry over from one to the next. A test that
// depends on such a state sets it itself and puts back what it holds, such as g_bPhoneConnected
// and the browser references.
class PagesWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(WebStandIn::Running()) << "the test needs the WEB option";
        MainWindowOptions options;
        options.closedWebHost = false;
        s_dialog = OpenMainWindow(options);
        ASSERT_NE(nullptr, s_dialog);
    }
    static void TearDownTestSuite() {
        if (s_dialog) CloseMainWindow(s_dialog);
        s_dialog = nullptr;
    }
    CQelPhoneManagerDlg& Dlg() { return *s_dialog; }
    bool Checked(int id) { return Dlg().IsDlgButtonChecked(id) == BST_CHECKED; }
    bool Visible(HWND parent, int id) { return IsWindowVisible(GetDlgItem(parent, id)) != FALSE; }

    // Fires the home browser's BeforeNavigate2 handler as the event sink
    // would, for frame; true when the navigation was cancelled.
    bool HomeBeforeNavigate(IDispatch* frame, const std::wstring& url) {
        // Only the address and the cancel flag matter to these tests, so one empty variant serves
        // for all the other arguments.
        VARIANT address = TextVariant(url), empty;
        VariantInit(&empty);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // Nothing is loaded by this call. Given a page address, it makes that page the current one
        // for the handler, so a command passed next is judged as coming from it.
        Dlg().OnBeforeNavigateHome(frame, &address, &empty, &empty, &empty, &empty, &cancel);
        // Frees the string in the address variant; the empty one holds nothing to free.
        VariantClear(&address);
        return cancel == VARIANT_TRUE;
    }

    static CQelPhoneManagerDlg* s_dialog;
};
CQelPhoneManagerDlg* PagesWindow::s_dialog = nullptr;

TEST_F(PagesWindow, StartPagesComeFromTheStandIn) {
    // Reads the requests made while the suite opened the window. No Reset may come before it,
    // since that would erase them, so this test has to run ahead of the others.
    EXPECT_TRUE(WaitForRequest("/index.php", "action=homev2&opt=new_indexs"));
    EXPECT_TRUE(WaitForRequest("/index.php", "action=storev2&opt=index"));
    EXPECT_TRUE(WaitForRequest("/index.php", "page=1&action=cundangv2&opt=index"));
}

TEST_F(PagesWindow, DevicePagesCarryThePhoneAndSwitchTheHomePanel) {
    // Clears the start pages from the log. Their addresses also begin with these actions, and only
    // the new requests should count.
    ASSERT_TRUE(WebStandIn::Reset());
    *g_pDeviceIdentity = {L"armeabi-v7a", L"240", L"19", L"魅族MX", L"", L""};
    Dlg().SetDevicePages(TRUE, g_pDeviceIdentity);
    // The order and the escaping are fixed: the two Chinese characters of the phone's name become
    // six escaped bytes, and MX stays as it is.
    const std::string device = "ifconnected=1&density=240&sysversion=19&cpu=armeabi-v7a&mobile_brand=%E9%AD%85%E6%97%8FMX";
    EXPECT_TRUE(WaitForRequest("/index.php", "action=homev2&opt=new_indexs&" + device));
    EXPECT_TRUE(WaitForRequest("/index.php", "action=storev2&opt=index&" + device));
    EXPECT_TRUE(Checked(IDC_TAB_HOME));
    EXPECT_TRUE(Visible(Dlg().m_homeDlg->m_hWnd, IDC_HOME_BIG_GAMES));
    EXPECT_FALSE(Visible(Dlg().m_homeDlg->m_hWnd, IDC_HOME_BRAND));

    // Without a phone the panel goes back to the brand button, so each of the two buttons is seen
    // both shown and hidden.
    Dlg().SetDevicePages(FALSE, g_pDeviceIdentity);
    EXPECT_FALSE(Visible(Dlg().m_homeDlg->m_hWnd, IDC_HOME_BIG_GAMES));
    EXPECT_TRUE(Visible(Dlg().m_homeDlg->m_hWnd, IDC_HOME_BRAND));
}

TEST_F(PagesWindow, NavigateCommandOfAPageOpensTheStore) {
    ASSERT_TRUE(WebStandIn::Reset());
    Dlg().OnHomeTab();
    const std::wstring page = PageHost() + L"/index.php?action=homev2&opt=new_indexs&probe=nav";
    // The page goes first because a command is accepted only while a page of the page host is
    // current in that browser.
    Dlg().m_homeBrowser.Navigate(page.c_str(), nullptr, nullptr, nullptr, nullptr);
    const std::wstring command = L"qel:navigate|url=" + PageHost() + L"/index.php?action=bigv2&opt=index&probe=nav";
    Dlg().m_homeBrowser.Navigate(command.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(WaitForRequest("/index.php", "action=bigv2&opt=index&probe=nav"));
    // The request and the change of tab need not happen in the same round, so the tab is waited
    // for as well.
    EXPECT_TRUE(PumpUntil([&] { return Checked(IDC_TAB_STORE); }));
    EXPECT_TRUE(Checked(IDC_STORE_BIG_GAMES));
    EXPECT_FALSE(Checked(IDC_STORE_HOME_PAGE));
}

TEST_F(PagesWindow, CommandsOfForeignPagesAndSubFramesAreCancelledAndIgnored) {
    ASSERT_TRUE(WebStandIn::Reset());
    Dlg().OnHomeTab();
    // DispatchOf hands out a reference that is released at the end. The home browser's own object
    // stands for the top frame; the saves browser's object plays a frame inside the page.
    IDispatch* home = DispatchOf(Dlg().m_homeBrowser);
    IDispatch* other = DispatchOf(Dlg().m_savesBrowser);
    // The command itself is valid, so only its source can be the reason for ignoring it. No other
    // test step asks for wangyouv2, which makes it a clear mark in the log.
    const std::wstring target = L"qel:navigate|url=" + PageHost() + L"/index.php?action=wangyouv2&opt=index";

    // A page of another host, then its command.
    const std::wstring foreign = L"http://localhost:" + std::to_wstring(WebStandIn::Port()) + L"/foreign";
    Dlg().m_homeBrowser.Navigate(foreign.c_str(), nullptr, nullptr, nullptr, nullptr);
    Dlg().m_homeBrowser.Navigate(target.c_str(), nullptr, nullptr, nullptr, nullptr);
    // From a frame inside a page of the page host.
    ASSERT_FALSE(HomeBeforeNavigate(home, PageHost() + L"/index.php?action=homev2")) << "pages are not cancelled";
    EXPECT_TRUE(HomeBeforeNavigate(other, target)) << "cancelled all the same";
    // The command word must match exactly.
    EXPECT_FALSE(HomeBeforeNavigate(home, L"QEL:NAVIGATE|url=" + PageHost() + L"/x"));
    // A command naming another host.
    EXPECT_TRUE(HomeBeforeNavigate(home, L"qel:navigate|url=http://localhost:1/index.php?action=wangyouv2"));

    // A page the saves browser loads afterwards marks the end of the round.
    Dlg().m_savesBrowser.Navigate((PageHost() + L"/index.php?action=cundangv2&probe=end").c_str(), nullptr, nullptr,
                                  nullptr, nullptr);
    // That something does not happen cannot be waited for, so a request made last is awaited
    // instead.
    EXPECT_TRUE(WaitForRequest("/index.php", "probe=end"));
    // Gives a late command up to ten more rounds, about half a second if nothing arrives, to show
    // itself before the log is searched.
    for (int i = 0; i < 10; ++i) PumpOnce();
    EXPECT_FALSE(Requested("/index.php", "action=wangyouv2"));
    EXPECT_TRUE(Checked(IDC_TAB_HOME)) << "no command selected the store";
    home->Release();
    other->Release();
}

TEST_F(PagesWindow, GamePagesFromTheHomePanelAndTheBigGameCommand) {
    ASSERT_TRUE(WebStandIn::Reset());
    *g_pDeviceIdentity = {L"x86", L"160", L"10", L"Phone", L"", L""};
    // With a phone connected and known, the missing device data in the brand request can only come
    // from the brand page itself.
    g_bPhoneConnected = 1;
    Dlg().OnHomeTab();
    // Sends the notice a real click on the panel's button would send to its parent.
    Dlg().m_homeDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HOME_BRAND, BN_CLICKED));
    StandInRequest brand;
    EXPECT_TRUE(WaitForRequest("/index.php", "action=brandv2", &brand));
    EXPECT_EQ(std::string::npos, brand.queryBytes.find("ifconnected")) << "the brand page never names the phone";
    EXPECT_TRUE(Checked(IDC_TAB_STORE));

    Dlg().OnHomeTab();
    IDispatch* home = DispatchOf(Dlg().m_homeBrowser);
    // Makes a page of the page host current, without which the command on the next line would be
    // ignored.
    ASSERT_FALSE(HomeBeforeNavigate(home, PageHost() + L"/index.php?action=homev2"));
    EXPECT_TRUE(HomeBeforeNavigate(home, L"qel:biggame"));
    EXPECT_TRUE(WaitForRequest("/index.php", "action=bigv2&opt=index&ifconnected=1&density=160"));
    EXPECT_TRUE(Checked(IDC_TAB_STORE));

    Dlg().OnHomeTab();
    // No game page belongs to the value 2, so the call returns 1 and the store tab is all that
    // changes.
    EXPECT_EQ(1, Dlg().SendMessage(UM_SHOW_GAME_PAGE, 0, 2)) << "any other value only selects the store";
    EXPECT_TRUE(Checked(IDC_TAB_STORE));
    g_bPhoneConnected = 0;
    home->Release();
}

TEST_F(PagesWindow, RefreshRetriesTheAddressThatFailed) {
    ASSERT_TRUE(WebStandIn::Reset());
    IDispatch* store = DispatchOf(Dlg().m_storeBrowser);
    IDispatch* other = DispatchOf(Dlg().m_homeBrowser);
    VARIANT failed = TextVariant(PageHost() + L"/index.php?action=categoryv2&probe=failed");
    VARIANT frameFailed = TextVariant(PageHost() + L"/index.php?action=bigv2&probe=frame");
    VARIANT errorFailed = TextVariant(L"file:///" + qel_test::BesideTest(L"error\\error.html"));
    VARIANT empty;
    VariantInit(&empty);
    // Three failures follow one another: the store's top frame, another frame, and the error page
    // itself. Only the first may be remembered. The order matters: the two later ones would
    // replace its address if they were recorded, and the retry would then load the wrong page.
    Dlg().OnNavigateErrorStore(store, &failed, &empty, &empty, nullptr);
    Dlg().OnNavigateErrorStore(other, &frameFailed, &empty, &empty, nullptr);
    Dlg().OnNavigateErrorStore(store, &errorFailed, &empty, &empty, nullptr);
    // The command comes from the error page, the page the browser now shows.
    VARIANT errorPage = TextVariant(qel_test::BesideTest(L"error\\error.html")), refresh = TextVariant(L"qel:refresh");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Dlg().OnBeforeNavigateStore(store, &errorPage, &empty, &empty, &empty, &empty, &cancel);
    Dlg().OnBeforeNavigateStore(store, &refresh, &empty, &empty, &empty, &empty, &cancel);
    // Commands are cancelled because they are no addresses the browser could load.
    EXPECT_EQ(VARIANT_TRUE, cancel);
    EXPECT_TRUE(WaitForRequest("/index.php", "probe=failed"));
    // The failure of the other frame left no trace, so its address is not tried again.
    EXPECT_FALSE(Requested("/index.php", "probe=frame"));
    for (VARIANT* v : {&failed, &frameFailed, &errorFailed, &errorPage, &refresh}) VariantClear(v);
    store->Release();
    other->Release();
}

TEST_F(PagesWindow, SearchSendsTheWholeText) {
    ASSERT_TRUE(WebStandIn::Reset());
    // Without a phone the query has no device data in front of the search text.
    g_bPhoneConnected = 0;
    Dlg().SetDlgItemText(IDC_EDIT_SEARCH, L"a&b=c 捕鱼");
    Dlg().OnSearch();
    StandInRequest request;
    EXPECT_TRUE(WaitForRequest("/index.php", "action=searchv2", &request));
    // In the sent query & is %26, = is %3D, the space %20, and the two Chinese characters are
    // three bytes each. Unescaped, the text would have ended at the & and b would have become a
    // field of its own.
    EXPECT_NE(std::string::npos, request.queryBytes.find("q=a%26b%3Dc%20%E6%8D%95%E9%B1%BC")) << request.queryBytes;
    EXPECT_TRUE(Checked(IDC_TAB_STORE));
    // A search belongs to none of the store's sub-tabs, so the earlier marks must be gone.
    EXPECT_FALSE(Checked(IDC_STORE_HOME_PAGE) || Checked(IDC_STORE_BIG_GAMES));
}

TEST_F(PagesWindow, PageLoginShowsTheUserAndLogoutForgetsHim) {
    ASSERT_TRUE(WebStandIn::Reset());
    IDispatch* home = DispatchOf(Dlg().m_homeBrowser);
    ASSERT_FALSE(HomeBeforeNavigate(home, PageHost() + L"/index.php?action=homev2")) << "pages are not cancelled";
    // The result is not looked at; what counts is that no user is stored.
    HomeBeforeNavigate(home, L"qel:login|userid=|username=nobody");
    EXPECT_TRUE(CopyUserInfo().userId.IsEmpty()) << "an empty user id is no login";
    EXPECT_TRUE(HomeBeforeNavigate(home, L"qel:login|userid=10001|username=测试玩家"));
    EXPECT_EQ(CString(L"10001"), CopyUserInfo().userId);
    EXPECT_EQ(CString(L"测试玩家"), CopyUserInfo().userName);
    EXPECT_TRUE(Visible(Dlg().m_hWnd, IDC_BTN_USER));
    EXPECT_FALSE(Visible(Dlg().m_hWnd, IDC_BTN_LOGIN));
    CString shown;
    Dlg().GetDlgItemText(IDC_BTN_USER, shown);
    EXPECT_EQ(CString(L"测试玩家"), shown);

    Dlg().OnLogout();
    EXPECT_TRUE(CopyUserInfo().userId.IsEmpty());
    EXPECT_TRUE(CopyUserInfo().userName.IsEmpty());
    EXPECT_TRUE(Visible(Dlg().m_hWnd, IDC_BTN_LOGIN));
    EXPECT_FALSE(Visible(Dlg().m_hWnd, IDC_BTN_USER));
    // An empty text accepts any query. Logging out requests this page in addition to forgetting
    // the user in the program.
    EXPECT_TRUE(WaitForRequest("/source/removecookie.php", ""));
    home->Release();
}

TEST_F(PagesWindow, LoginDialogTakesTheLoginOfItsPage) {
    ASSERT_TRUE(WebStandIn::Reset());
    // The user of an earlier test could otherwise pass for the result of this login.
    StoreUserInfo({});
    CLoginDlg login;
    ASSERT_TRUE(login.Create(IDD_LOGIN));
    // The login page must be the one shown before the command is given, since the page it comes
    // from decides whether it is obeyed.
    EXPECT_TRUE(WaitForRequest("/common/login.html", ""));
    login.m_browser.Navigate(L"qel:login|userid=10002|username=player two", nullptr, nullptr, nullptr, nullptr);
    // The end of the dialog is seen by its being hidden. The window still has to be destroyed by
    // hand, as it was made with Create.
    EXPECT_TRUE(PumpUntil([&] { return !login.IsWindowVisible(); })) << "the dialog ends";
    EXPECT_EQ(CString(L"10002"), CopyUserInfo().userId);
    EXPECT_EQ(CString(L"player two"), CopyUserInfo().userName);
    login.DestroyWindow();
}

TEST_F(PagesWindow, FeedbackAddressBeforeAndAfterAPhoneIsKnown) {
    ASSERT_TRUE(WebStandIn::Reset());
    g_strAppVersion = L"-1";
    g_strWindowsName = L"";
    // Other tests fill these globals, so they are emptied here to show the address that carries a
    // version only.
    g_pDeviceIdentity->phoneName = L"";
    const std::wstring page = PageHost() + L"/index.php?action=feedbackv2&opt=index";
    EXPECT_EQ(page + L"&version=-1", CurrentFeedbackAddress());
    g_strAppVersion = L"1.0.3.7";
    g_strWindowsName = L"Windows7";
    g_pDeviceIdentity->phoneName = L"HTC 手机";
    EXPECT_EQ(page + L"&version=1.0.3.7&pc=Windows7&mobile=HTC 手机", CurrentFeedbackAddress());

    // Emptied again so that the dialog's request can show that an unknown phone adds no mobile
    // field, not even an empty one.
    g_pDeviceIdentity->phoneName = L"";
    CQaDlg feedback;
    ASSERT_TRUE(feedback.Create(IDD_FEEDBACK));
    EXPECT_TRUE(WaitForRequest("/index.php", "action=feedbackv2&opt=index&version=1.0.3.7&pc=Windows7"));
    EXPECT_FALSE(Requested("/index.php", "mobile="));
    feedback.m_browser.Navigate(L"qel:win_close", nullptr, nullptr, nullptr, nullptr);
    // The page may destroy the window or only hide it. The handle is tested first, because
    // IsWindowVisible needs a window.
    EXPECT_TRUE(PumpUntil([&] { return !feedback.m_hWnd || !feedback.IsWindowVisible(); })) << "the page closes it";
}

// No root tool lies beside the test program: the home panel's button and
// the menu item each say so.
TEST_F(PagesWindow, RootToolButtonsSayWhenTheToolIsMissing) {
    const std::pair<HWND, int> buttons[] = {{Dlg().m_homeDlg->m_hWnd, IDC_HOME_ROOT}, {Dlg().m_hWnd, ID_SET_ROOT_TOOL}};
    for (const auto& button : buttons) {
        // Must exist before the message is sent: SendMessageW returns only after the message box
        // is closed. A new one for each button keeps their texts apart.
        qel_test::DialogAnswerer ok(IDOK);
        // The upper half of the first argument is 0, which fits both a button click and a menu
        // choice, so one call serves for the two.
        SendMessageW(button.first, WM_COMMAND, button.second, 0);
        // Comparing the whole list also checks that exactly one message was shown.
        EXPECT_EQ(ok.Said(), std::vector<std::wstring>{L"Root工具不存在,请重新安装本程序!"}) << button.second;
    }
}

}  // namespace
