// Login and logout of the web user as the main window shows them.
#include "main/QelPhoneManagerDlg.h"

#include "pages/LoginDlg.h"
#include "main/ServiceHosts.h"
#include "dskinlite.h"
#include "pages/page_commands.h"
#include "pages/page_hosting.h"

namespace {

// Shows the logged-in user and reloads what depends on the user.
void ShowLoggedIn(CQelPhoneManagerDlg& dlg) {
    ::ShowWindow(::GetDlgItem(dlg.m_hWnd, IDC_BTN_LOGIN), SW_HIDE);
    dlg.SetDlgItemText(IDC_BTN_USER, CopyUserInfo().userName);
    ::ShowWindow(::GetDlgItem(dlg.m_hWnd, IDC_BTN_USER), SW_SHOW);
    dlg.m_savesBrowser.Refresh();
    if (dlg.IsDlgButtonChecked(IDC_TAB_APPS) && dlg.IsDlgButtonChecked(IDC_SUBTAB_MY_SAVES) &&
        dlg.IsDlgButtonChecked(IDC_SUBTAB_NET_SAVES))
        dlg.OnNetworkSavesTab();
}

}  // namespace

LRESULT CQelPhoneManagerDlg::OnShowLogin(WPARAM, LPARAM) {
    CLoginDlg login;
    if (login.DoModal() == IDOK) ShowLoggedIn(*this);
    return 0;
}

void CQelPhoneManagerDlg::OnLoginButton() { SendMessage(UM_SHOW_LOGIN); }

// A page may log the user in too; the same user again changes nothing.
void CQelPhoneManagerDlg::OnPageLogin(const CString& command) {
    std::wstring id, name;
    if (!ParseLoginCommand(command.GetString(), id, name)) return;
    if (CopyUserInfo().userId == id.c_str()) return;
    StoreUserInfo({id.c_str(), name.c_str()});
    ShowLoggedIn(*this);
}

void CQelPhoneManagerDlg::OnUserButton() {
    RECT r;
    GetDlgItem(IDC_BTN_USER)->GetWindowRect(&r);
    if (CMenu* user = m_menu.GetSubMenu(2)) user->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left + 40, r.bottom, this);
}

// The user server forgets its cookie; the client forgets the user whatever
// the server answers.
void CQelPhoneManagerDlg::OnLogout() {
    SetDlgItemText(IDC_BTN_USER, L" ");
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BTN_USER), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BTN_LOGOUT), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BTN_LOGIN), SW_SHOW);
    StoreUserInfo({});
    dsSetDrawItemValue(m_hWnd, L"username", L" ", 1);
    if (m_netSaveList.m_hWnd) m_netSaveList.DeleteAllItems();
    NavigateTo(m_logoutBrowser, ServiceHostUrl(ServiceHost::User) + L"/source/removecookie.php");
    Sleep(3000);
    m_savesBrowser.Refresh();
}
