// Events of the home, store and saves browsers: new windows stay in their
// browser, failed pages give way to the error page, and the pages' "qel:"
// commands are cancelled and carried out.
#include "main/QelPhoneManagerDlg.h"

#include "helper/CommonHelper.h"
#include "main/ServiceHosts.h"
#include "pages/page_commands.h"
#include "pages/page_hosting.h"

namespace {

enum Browser { kHome, kStore, kSaves };

// Per browser: the address that failed last (read by "qel:refresh") and the
// page its top frame shows, from which its commands come.
std::wstring g_failedAddress[3];
std::wstring g_shownPage[3];

std::wstring ErrorPagePath() { return CCommonHelper().GetAppDir() + L"\\error\\error.html"; }

CExplorer1& BrowserOf(CQelPhoneManagerDlg& dlg, Browser which) {
    return which == kHome ? dlg.m_homeBrowser : which == kStore ? dlg.m_storeBrowser : dlg.m_savesBrowser;
}

void SetStoreSubTabs(CQelPhoneManagerDlg& dlg, const bool checks[4]) {
    const int ids[] = {IDC_STORE_HOME_PAGE, IDC_STORE_BIG_GAMES, IDC_STORE_ONLINE_GAMES, IDC_STORE_CATEGORIES};
    for (int i = 0; i < 4; ++i) dlg.CheckDlgButton(ids[i], checks[i] ? BST_CHECKED : BST_UNCHECKED);
}

void RunCommand(CQelPhoneManagerDlg& dlg, Browser which, PageCommand command, const std::wstring& address) {
    switch (command) {
    case PageCommand::Navigate: {
        const std::wstring target = NavigateTarget(address, ServiceHostText(ServiceHost::Page));
        if (target.empty()) return;
        if (which != kSaves) {
            const bool off[4] = {false, false, false, false};
            SetStoreSubTabs(dlg, off);
        }
        NavigateTo(dlg.m_storeBrowser, target);
        dlg.PostMessage(UM_SHOW_STORE);
        return;
    }
    case PageCommand::Download:
        dlg.AddDownloadTask(address.c_str());
        return;
    case PageCommand::Refresh:
        NavigateTo(BrowserOf(dlg, which), g_failedAddress[which]);
        return;
    case PageCommand::Login:
        dlg.OnPageLogin(address.c_str());
        return;
    case PageCommand::BigGame:
        dlg.SendMessage(UM_SHOW_GAME_PAGE, 0, 1);
        return;
    case PageCommand::None:
        return;
    }
}

// Commands are cancelled wherever they come from, and carried out only for
// the top frame of a page on the page host or of the program's error page.
void BeforeNavigate(CQelPhoneManagerDlg& dlg, Browser which, IDispatch* frame, VARIANT* url,
                    VARIANT_BOOL* cancel) {
    const std::wstring address = UrlText(url);
    const bool top = IsTopFrame(BrowserOf(dlg, which), frame);
    const PageCommand command = RecognizePageCommand(address, which == kHome);
    if (command == PageCommand::None) {
        if (top) g_shownPage[which] = address;
    } else {
        if (cancel) *cancel = VARIANT_TRUE;
        if (PageCommandAllowed(top, g_shownPage[which], ServiceHostText(ServiceHost::Page), ErrorPagePath()))
            RunCommand(dlg, which, command, address);
    }
    bool checks[4];
    if (which == kStore && StoreSubTabsFor(address, checks)) SetStoreSubTabs(dlg, checks);
}

// A failed page is replaced by the error page. Failures of sub-frames and of
// the error page itself change nothing, so the error page never loops and
// the remembered address stays the page the user asked for.
void NavigateError(CQelPhoneManagerDlg& dlg, Browser which, IDispatch* frame, VARIANT* url) {
    const std::wstring address = UrlText(url);
    const std::wstring errorPage = ErrorPagePath();
    if (!IsTopFrame(BrowserOf(dlg, which), frame) || IsSameLocalFile(address, errorPage)) return;
    g_failedAddress[which] = address;
    NavigateTo(BrowserOf(dlg, which), errorPage);
}

void CommandStateChange(CQelPhoneManagerDlg& dlg, long command, VARIANT_BOOL enable, int forward, int back) {
    const int id = command == CSC_NAVIGATEFORWARD ? forward : command == CSC_NAVIGATEBACK ? back : 0;
    if (id) ::EnableWindow(::GetDlgItem(dlg.m_hWnd, id), enable ? TRUE : FALSE);
}

}  // namespace

void CQelPhoneManagerDlg::OnNewWindowHome(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
    if (cancel) *cancel = VARIANT_TRUE;
    NavigateMissing(m_homeBrowser, url);
}
void CQelPhoneManagerDlg::OnNewWindowStore(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
    if (cancel) *cancel = VARIANT_TRUE;
    NavigateMissing(m_storeBrowser, url);
}
void CQelPhoneManagerDlg::OnNewWindowSaves(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
    if (cancel) *cancel = VARIANT_TRUE;
    NavigateMissing(m_savesBrowser, url);
}

void CQelPhoneManagerDlg::OnCommandStateChangeHome(long, VARIANT_BOOL) {}
void CQelPhoneManagerDlg::OnCommandStateChangeStore(long command, VARIANT_BOOL enable) {
    CommandStateChange(*this, command, enable, IDC_STORE_FORWARD, IDC_STORE_BACK);
}
void CQelPhoneManagerDlg::OnCommandStateChangeSaves(long command, VARIANT_BOOL enable) {
    CommandStateChange(*this, command, enable, IDC_SAVES_FORWARD, IDC_SAVES_BACK);
}

void CQelPhoneManagerDlg::OnBeforeNavigateHome(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*,
                                               VARIANT*, VARIANT_BOOL* cancel) {
    BeforeNavigate(*this, kHome, disp, url, cancel);
}
void CQelPhoneManagerDlg::OnBeforeNavigateStore(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*,
                                                VARIANT*, VARIANT_BOOL* cancel) {
    BeforeNavigate(*this, kStore, disp, url, cancel);
}
void CQelPhoneManagerDlg::OnBeforeNavigateSaves(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*,
                                                VARIANT*, VARIANT_BOOL* cancel) {
    BeforeNavigate(*this, kSaves, disp, url, cancel);
}

void CQelPhoneManagerDlg::OnNavigateErrorHome(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) {
    NavigateError(*this, kHome, disp, url);
}
void CQelPhoneManagerDlg::OnNavigateErrorStore(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) {
    NavigateError(*this, kStore, disp, url);
}
void CQelPhoneManagerDlg::OnNavigateErrorSaves(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) {
    NavigateError(*this, kSaves, disp, url);
}
