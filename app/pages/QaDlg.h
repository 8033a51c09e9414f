// The feedback dialog (template 145): the feedback page, told the program
// version, the Windows name and the phone; "qel:win_close" closes it.
#pragma once

#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "frame/WndShadow.h"
#include "classlib.h"
#include "pages/pages_resource.h"

#include <string>

class CQaDlg : public CDialogEx {
public:
    enum { IDD = IDD_FEEDBACK };
    explicit CQaDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    CExplorer1 m_browser;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    const MessageMap* GetMessageMap() const override;
    const EventSinkMap* GetEventSinkMap() const override;

private:
    LRESULT OnFeedbackNavigate(WPARAM, LPARAM);
    void OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                           VARIANT* headers, VARIANT_BOOL* cancel);

    CWndShadow m_shadow;
    CWebUIController m_ui;
    std::wstring m_page;
};

// The feedback page's address from the texts known now.
std::wstring CurrentFeedbackAddress();
