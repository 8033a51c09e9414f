#include "pages/LoginDlg.h"

#include "main/GlobalRecords.h"
#include "main/ServiceHosts.h"
#include "main/UserMessages.h"
#include "pages/page_commands.h"

namespace {

const BrowserDialogTraits kLogin{IDD_LOGIN, IDC_LOGIN_BROWSER, UM_LOGIN_NAVIGATE, L"logindialog", 340, 392, 424,
                               L"qel:login", true};

}  // namespace

CLoginDlg::CLoginDlg(CWnd* parent) : CBrowserDialog(kLogin, parent) {}

// The dialog closes only by its close button or a login result.
BOOL CLoginDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) return TRUE;
    return CBrowserDialog::PreTranslateMessage(msg);
}

std::wstring CLoginDlg::PageAddress() const { return ServiceHostUrl(ServiceHost::Page) + L"/common/login.html"; }

// A login counts only from the top frame of the maker's login page (on the
// page host, where the dialog opens it, or the user host).
bool CLoginDlg::CommandAllowed(bool top, const std::wstring& page) const {
    return PageCommandAllowed(top, page, ServiceHostText(ServiceHost::User), L"") ||
           PageCommandAllowed(top, page, ServiceHostText(ServiceHost::Page), L"");
}

void CLoginDlg::OnPageCommand(const std::wstring& command) { ParseLoginResult(command.c_str()); }

void CLoginDlg::ParseLoginResult(const CString& command) {
    std::wstring id, name;
    if (!ParseLoginCommand(command.GetString(), id, name)) {
        EndDialog(IDCANCEL);
        return;
    }
    StoreUserInfo({id.c_str(), name.c_str()});
    EndDialog(IDOK);
}
