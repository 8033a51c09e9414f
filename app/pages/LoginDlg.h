// The login dialog (template 143): the user host's login page in a browser;
// the page reports a login with "qel:login|userid=...|username=...", which
// fills the user record and ends the dialog with IDOK.
#pragma once

#include "pages/browser_dialog.h"
#include "pages/pages_resource.h"

#include <string>

class CLoginDlg : public CBrowserDialog {
public:
    enum { IDD = IDD_LOGIN };
    explicit CLoginDlg(CWnd* parent = nullptr);

    // Ends the dialog: IDOK with the user record filled, IDCANCEL when the
    // command lacks a key or a user id (the record then stays as it was).
    void ParseLoginResult(const CString& command);

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    std::wstring PageAddress() const override;
    bool CommandAllowed(bool top, const std::wstring& page) const override;
    void OnPageCommand(const std::wstring& command) override;
};
