#include "pages/LoginDlg.h"

#include "main/GlobalRecords.h"
#include "main/ServiceHosts.h"
#include "dskinlite.h"
#include "pages/page_commands.h"
#include "pages/page_hosting.h"

namespace {

const UINT UM_LOGIN_NAVIGATE = 0x540;

}  // namespace

void CLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOGIN_BROWSER, m_browser);
}

const MessageMap* CLoginDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnMessage(UM_LOGIN_NAVIGATE, &CLoginDlg::OnLoginNavigate)}};
    return &map;
}

const EventSinkMap* CLoginDlg::GetEventSinkMap() const {
    static const EventSinkMap map{CDialogEx::GetEventSinkMap(),
                                  {browser_events::NewWindow3(IDC_LOGIN_BROWSER, &CLoginDlg::OnNewWindow3),
                                   browser_events::BeforeNavigate2(IDC_LOGIN_BROWSER, &CLoginDlg::OnBeforeNavigate2)}};
    return &map;
}

BOOL CLoginDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"logindialog", 0);
    dsSkinWindow(::GetDlgItem(m_hWnd, IDCANCEL), DS_KIND_BUTTON, L"btn_close", 0);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDCANCEL), 340, 4, 24, 24, TRUE);
    m_browser.MoveWindow(0, 39, 392, 424);
    HostPage(m_browser, m_ui);
    PostMessage(UM_LOGIN_NAVIGATE);
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

// The dialog closes only by its close button or a login result.
BOOL CLoginDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

LRESULT CLoginDlg::OnLoginNavigate(WPARAM, LPARAM) {
    Sleep(100);
    NavigateTo(m_browser, ServiceHostUrl(ServiceHost::Page) + L"/common/login.html");
    return 0;
}

void CLoginDlg::OnNewWindow3(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
    if (cancel) *cancel = VARIANT_TRUE;
    NavigateMissing(m_browser, url);
}

// A login counts only from the top frame of the maker's login page (on the
// page host, where the dialog opens it, or the user host).
void CLoginDlg::OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                  VARIANT_BOOL* cancel) {
    const std::wstring address = UrlText(url);
    const bool top = IsTopFrame(m_browser, disp);
    if (!StartsWith(address, L"qel:login")) {
        if (top) m_page = address;
        return;
    }
    if (cancel) *cancel = VARIANT_TRUE;
    if (PageCommandAllowed(top, m_page, ServiceHostText(ServiceHost::User), L"") ||
        PageCommandAllowed(top, m_page, ServiceHostText(ServiceHost::Page), L""))
        ParseLoginResult(address.c_str());
}

void CLoginDlg::ParseLoginResult(const CString& command) {
    std::wstring id, name;
    if (!ParseLoginCommand(command.GetString(), id, name)) {
        EndDialog(IDCANCEL);
        return;
    }
    StoreUserInfo({id.c_str(), name.c_str()});
    EndDialog(IDOK);
}
