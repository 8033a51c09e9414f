/*
 * Drives a dialog around one embedded browser, with a traits record supplying its ids, sizes and
 * command prefix. OnInitDialog hosts the browser and posts the navigate message, whose handler
 * asks the derived class for the address and opens it. Navigations then pass through
 * OnBeforeNavigate2, which records the top frame's page or cancels a page command and offers it to
 * the derived class. The traits are held by reference, so they must outlive the dialog.
 */
#include "pages/browser_dialog.h"

#include "dskinlite.h"
#include "pages/page_commands.h"
#include "pages/page_hosting.h"

namespace {

std::vector<EventSinkEntry> BrowserEvents(const BrowserDialogTraits& traits, EventSinkEntry beforeNavigate,
                                          EventSinkEntry newWindow) {
    // Without the NewWindow3 entry, OnNewWindow3 is not called for this dialog.
    if (traits.newWindowsInPlace) return {newWindow, beforeNavigate};
    return {beforeNavigate};
}

}  // namespace

// The tables depend on each dialog's template and browser ids, so each
// dialog holds its own.
CBrowserDialog::CBrowserDialog(const BrowserDialogTraits& traits, CWnd* parent)
    : CDialogEx(traits.templateId, parent),
      m_traits(traits),
      m_messages{CDialogEx::GetMessageMap(), {msgmap::OnMessage(traits.navigateMessage, &CBrowserDialog::OnNavigate)}},
      m_events{CDialogEx::GetEventSinkMap(),
               BrowserEvents(traits,
                             browser_events::BeforeNavigate2(traits.browserId, &CBrowserDialog::OnBeforeNavigate2),
                             browser_events::NewWindow3(traits.browserId, &CBrowserDialog::OnNewWindow3))} {}

void CBrowserDialog::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, m_traits.browserId, m_browser);
}

const MessageMap* CBrowserDialog::GetMessageMap() const { return &m_messages; }

const EventSinkMap* CBrowserDialog::GetEventSinkMap() const { return &m_events; }

BOOL CBrowserDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, m_traits.skin, 0);
    dsSkinWindow(::GetDlgItem(m_hWnd, IDCANCEL), DS_KIND_BUTTON, L"btn_close", 0);
    ::MoveWindow(::GetDlgItem(m_hWnd, IDCANCEL), m_traits.closeLeft, 4, 24, 24, TRUE);
    m_browser.MoveWindow(0, 39, m_traits.browserWidth, m_traits.browserHeight);
    HostPage(m_browser, m_ui);
    // Posted, not sent, so the page opens only after this method has returned and the message loop
    // runs.
    PostMessage(m_traits.navigateMessage);
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

LRESULT CBrowserDialog::OnNavigate(WPARAM, LPARAM) {
    const std::wstring address = PageAddress();
    Sleep(100);
    NavigateTo(m_browser, address);
    return 0;
}

void CBrowserDialog::OnNewWindow3(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
    // Cancelling stops the separate window; the address goes to this dialog's own browser instead.
    if (cancel) *cancel = VARIANT_TRUE;
    NavigateMissing(m_browser, url);
}

void CBrowserDialog::OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                       VARIANT_BOOL* cancel) {
    const std::wstring address = UrlText(url);
    const bool top = IsTopFrame(m_browser, disp);
    if (!StartsWith(address, m_traits.command)) {
        // Only the top frame sets the origin, so a subframe's address cannot replace it.
        if (top) m_page = address;
        return;
    }
    // Cancelled even when the command is then refused, since the browser must not try to open it
    // as an address.
    if (cancel) *cancel = VARIANT_TRUE;
    if (CommandAllowed(top, m_page)) OnPageCommand(address);
}
