/*
 * Shows the about box: it skins and places the controls, draws the title with the running version,
 * and opens the site in the user's browser when the link is clicked. The message map routes the
 * link and close buttons to their handlers and passes everything else to the base dialog.
 */
#include "pages/AboutDialog.h"

#include "main/GlobalRecords.h"
#include "dskinlite.h"
#include "pages/page_hosting.h"

#include <shellapi.h>

namespace {

// The maker's web site.
const wchar_t* const kSiteAddress = L"http://www.tobrelin.com/";

}  // namespace

const MessageMap* CAboutDialog::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_ABOUT_SITE, &CAboutDialog::OnSiteLink),
                                 msgmap::OnCommand(IDC_ABOUT_CLOSE, &CAboutDialog::OnCloseButton)}};
    return &map;
}

BOOL CAboutDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // Needs the window handle, so it comes after the base initialization.
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"aboutdialog", 0);
    const HWND site = ::GetDlgItem(m_hWnd, IDC_ABOUT_SITE), close = ::GetDlgItem(m_hWnd, IDC_ABOUT_CLOSE),
               ok = ::GetDlgItem(m_hWnd, IDOK);
    ::MoveWindow(site, 215, 165, 180, 20, TRUE);
    dsSkinWindow(site, DS_KIND_BUTTON, L"btn_http", 0);
    dsSkinWindow(ok, DS_KIND_BUTTON, L"btn_ok", 0);
    dsSkinWindow(close, DS_KIND_BUTTON, L"btn_about_close", 0);
    ::MoveWindow(close, 385, 5, 38, 24, TRUE);
    ::MoveWindow(ok, 326, 223, 82, 32, TRUE);
    const CString title = CString(L"Tobrelin游戏助手 v") + g_strAppVersion;
    dsSetDrawItemValue(m_hWnd, L"m_1", title, 1);
    // Posted and not sent, so it is handled only after this initialization has returned.
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

void CAboutDialog::OnSiteLink() { ShellExecuteW(m_hWnd, L"open", kSiteAddress, L"", L"", SW_SHOW); }

void CAboutDialog::OnCloseButton() { EndDialog(IDOK); }
