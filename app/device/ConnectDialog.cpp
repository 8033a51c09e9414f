#include "device/ConnectDialog.h"

#include "dskinlite.h"

namespace {

const int kPopupWidth = 498, kPopupHeight = 302;

void PlaceSkinned(HWND dialog, int id, int kind, const wchar_t* element, int x, int y, int size) {
    HWND control = ::GetDlgItem(dialog, id);
    if (!control) return;
    dsSkinWindow(control, kind, element, 0);
    ::MoveWindow(control, x, y, size, size, TRUE);
}

}  // namespace

BOOL CConnectDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, 100, L"connectdialog", 0);
    PlaceSkinned(m_hWnd, IDC_CONNECT_CLOSE, 103, L"btn_connect_close", 465, 5, 22);
    PlaceSkinned(m_hWnd, IDC_CONNECT_GIF, 120, L"connect_gif", 227, 158, 22);
    ::PostMessageW(m_hWnd, WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

const MessageMap* CConnectDialog::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_CONNECT_CLOSE, &CConnectDialog::OnClose)}};
    return &map;
}

void CConnectDialog::OnClose() {
    ShowWindow(SW_HIDE);
    ::PostMessageW(m_hWnd, WM_EXITSIZEMOVE, 0, 0);
}

void CConnectDialog::ShowCentred() {
    if (!m_hWnd) return;
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, kPopupWidth, kPopupHeight, SWP_NOMOVE | SWP_NOACTIVATE);
    CenterWindow();
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Painted before the caller goes on: what it does next may keep this
    // thread from its messages for a while.
    UpdateWindow();
}
