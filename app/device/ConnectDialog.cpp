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

// The dialog's own paint over its whole face, its controls' places too.
void PaintUnclipped(HWND dialog) {
    const LONG_PTR style = ::GetWindowLongPtrW(dialog, GWL_STYLE);
    ::SetWindowLongPtrW(dialog, GWL_STYLE, style & ~WS_CLIPCHILDREN);
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_NOCHILDREN);
    ::SetWindowLongPtrW(dialog, GWL_STYLE, style);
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
    // Once shown, any paint may put the whole popup on the screen, with
    // black wherever nothing is painted yet. So it appears without the focus
    // (the focused close button would be painted first, alone), the dialog
    // paints its whole face before the controls go over it, and only then
    // is it activated.
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    PaintUnclipped(m_hWnd);
    // Painted before the caller goes on: what it does next may keep this
    // thread from its messages for a while.
    UpdateWindow();
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
