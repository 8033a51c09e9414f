#include "pages/QaDlg.h"

#include "main/GlobalRecords.h"
#include "main/ServiceHosts.h"
#include "dskinlite.h"
#include "pages/page_addresses.h"
#include "pages/page_commands.h"
#include "pages/page_hosting.h"

namespace {

const UINT UM_FEEDBACK_NAVIGATE = 0x54A;

}  // namespace

std::wstring CurrentFeedbackAddress() {
    const std::wstring phone = g_pDeviceIdentity ? g_pDeviceIdentity->phoneName.GetString() : L"";
    return FeedbackPageAddress(ServiceHostUrl(ServiceHost::Page), g_strAppVersion.GetString(),
                               g_strWindowsName.GetString(), phone);
}

void CQaDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FEEDBACK_BROWSER, m_browser);
}

const MessageMap* CQaDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnMessage(UM_FEEDBACK_NAVIGATE, &CQaDlg::OnFeedbackNavigate)}};
    return &map;
}

const EventSinkMap* CQaDlg::GetEventSinkMap() const {
    static const EventSinkMap map{CDialogEx::GetEventSinkMap(),
                                  {browser_events::BeforeNavigate2(IDC_FEEDBACK_BROWSER, &CQaDlg::OnBeforeNavigate2)}};
    return &map;
}

BOOL CQaDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"qadialog", 0);
    dsSkinWindow(::GetDlgItem(m_hWnd, IDCANCEL), DS_KIND_BUTTON, L"btn_close", 0);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDCANCEL), 470, 4, 24, 24, TRUE);
    m_browser.MoveWindow(0, 39, 520, 400);
    HostPage(m_browser, m_ui);
    PostMessage(UM_FEEDBACK_NAVIGATE);
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

LRESULT CQaDlg::OnFeedbackNavigate(WPARAM, LPARAM) {
    const std::wstring address = CurrentFeedbackAddress();
    Sleep(100);
    NavigateTo(m_browser, address);
    return 0;
}

// Only the feedback page's own top frame may close the dialog.
void CQaDlg::OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                               VARIANT_BOOL* cancel) {
    const std::wstring address = UrlText(url);
    const bool top = IsTopFrame(m_browser, disp);
    if (!StartsWith(address, L"qel:win_close")) {
        if (top) m_page = address;
        return;
    }
    if (cancel) *cancel = VARIANT_TRUE;
    if (PageCommandAllowed(top, m_page, ServiceHostText(ServiceHost::Page), L"")) PostMessage(WM_CLOSE);
}
