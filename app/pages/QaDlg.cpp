/*
 * Hosts the feedback page in the shared browser dialog. The traits name its window, size and the
 * one command it answers to, and the address is built from the version, Windows name and phone at
 * the time of the call.
 */
#include "pages/QaDlg.h"

#include "main/GlobalRecords.h"
#include "main/ServiceHosts.h"
#include "main/UserMessages.h"
#include "pages/page_addresses.h"
#include "pages/page_commands.h"

namespace {

const BrowserDialogTraits kFeedback{IDD_FEEDBACK, IDC_FEEDBACK_BROWSER, UM_FEEDBACK_NAVIGATE, L"qadialog", 470, 520, 400,
                                  L"qel:win_close", false};

}  // namespace

std::wstring CurrentFeedbackAddress() {
    // Without a device record the phone name is sent empty.
    const std::wstring phone = g_pDeviceIdentity ? g_pDeviceIdentity->phoneName.GetString() : L"";
    return FeedbackPageAddress(ServiceHostUrl(ServiceHost::Page), g_strAppVersion.GetString(),
                               g_strWindowsName.GetString(), phone);
}

CQaDlg::CQaDlg(CWnd* parent) : CBrowserDialog(kFeedback, parent) {}

std::wstring CQaDlg::PageAddress() const { return CurrentFeedbackAddress(); }

// Only the feedback page's own top frame may close the dialog.
bool CQaDlg::CommandAllowed(bool top, const std::wstring& page) const {
    return PageCommandAllowed(top, page, ServiceHostText(ServiceHost::Page), L"");
}

// Posted, so the page's command is finished before the dialog begins to close.
void CQaDlg::OnPageCommand(const std::wstring&) { PostMessage(WM_CLOSE); }
