#include "Dialog.h"

namespace {

// The dialog whose window is being created on this thread: its first
// message binds the window to it.
thread_local CDialog* t_creating = nullptr;

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_pParentWnd(parent), m_modal(false), m_endModal(false), m_modalResult(IDCANCEL) {}

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
}

HWND CDialog::CreateFromTemplate(UINT templateId, HWND owner) {
    CDialog* outer = t_creating;
    t_creating = this;
    HWND hwnd = CreateDialogParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    t_creating = outer;
    return hwnd;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDHelp = templateId;
    if (parent) m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(templateId, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

INT_PTR CDialog::DoModal() {
    // Without a parent the program's main window owns the dialog, as long as
    // it is another window.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner && AfxGetMainWnd() && AfxGetMainWnd() != this) owner = AfxGetMainWnd()->m_hWnd;
    if (owner && !IsWindow(owner)) owner = nullptr;
    m_modal = true;
    m_endModal = false;
    m_modalResult = IDCANCEL;
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (!CreateFromTemplate(m_nIDHelp, owner)) {
        m_modal = false;
        return -1;
    }
    if (disableOwner) ::EnableWindow(owner, FALSE);
    if (!m_endModal) {
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        RunModalLoop();
    }
    if (disableOwner) {
        ::EnableWindow(owner, TRUE);
        if (::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    }
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        DestroyWindow();
    }
    m_modal = false;
    return m_modalResult;
}

void CDialog::RunModalLoop() {
    MSG msg;
    while (!m_endModal && m_hWnd) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT ends the dialog and goes on to the outer loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CWnd::WalkPreTranslateTree(m_hWnd, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CDialog::EndDialog(int result) {
    m_modalResult = result;
    if (m_modal) {
        m_endModal = true;
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Keyboard navigation of the dialog (Tab, Enter, Escape, arrows).
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) return IsDialogMessageW(m_hWnd, msg);
    return FALSE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    if (HIWORD(wParam) != BN_CLICKED) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::HandleInitDialog() {
    ConnectEventSinks();
    RECT before;
    ::GetWindowRect(m_hWnd, &before);
    const LRESULT result = OnInitDialog();
    // A modal dialog opens centred unless its initialisation placed it; it is
    // not shown yet, so it never appears anywhere else first.
    RECT after;
    if (m_modal && m_hWnd && !(GetStyle() & WS_CHILD) && ::GetWindowRect(m_hWnd, &after) &&
        after.left == before.left && after.top == before.top)
        CenterWindow();
    return result;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return HandleInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
    // The window's own procedure (the dialog manager's) calls this one; the
    // first call routes the window through its object, which then sees every
    // later message before the dialog manager does.
    CDialog* dialog = t_creating;
    if (!dialog || dialog->m_hWnd || CWnd::FromHandlePermanent(hwnd)) return FALSE;
    dialog->SubclassWindow(hwnd);
    if (message != WM_INITDIALOG) return FALSE;
    return static_cast<INT_PTR>(dialog->HandleInitDialog());
}
