// The login dialog (template 143): the user host's login page in a browser;
// the page reports a login with "qel:login|userid=...|username=...", which
// fills the user record and ends the dialog with IDOK.
#pragma once

#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "frame/WndShadow.h"
#include "classlib.h"
#include "pages/pages_resource.h"

#include <string>

class CLoginDlg : public CDialogEx {
public:
    enum { IDD = IDD_LOGIN };
    explicit CLoginDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    // Ends the dialog: IDOK with the user record filled, IDCANCEL when the
    // command lacks a key or a user id (the record then stays as it was).
    void ParseLoginResult(const CString& command);

    CExplorer1 m_browser;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    const MessageMap* GetMessageMap() const override;
    const EventSinkMap* GetEventSinkMap() const override;

private:
    LRESULT OnLoginNavigate(WPARAM, LPARAM);
    void OnNewWindow3(IDispatch** ppDisp, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url);
    void OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                           VARIANT* headers, VARIANT_BOOL* cancel);

    CWndShadow m_shadow;
    CWebUIController m_ui;
    // The page the top frame shows, the origin of its commands.
    std::wstring m_page;
};
