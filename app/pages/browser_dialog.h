// A dialog that is one hosted page below a skinned caption with a close
// button: it opens its page once shown and answers one page command, which
// counts only from the top frame of a page the dialog trusts.
#pragma once

#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "frame/WndShadow.h"
#include "classlib.h"

#include <string>

struct BrowserDialogTraits {
    UINT templateId;
    UINT browserId;
    UINT navigateMessage;    // posted to itself to open the page once shown
    const wchar_t* skin;     // the dialog's skin name
    int closeLeft;           // where the close button stands in the caption
    int browserWidth;
    int browserHeight;
    const wchar_t* command;  // the prefix of the page command it answers
    bool newWindowsInPlace;  // pages the page opens replace it
};

class CBrowserDialog : public CDialogEx {
public:
    CExplorer1 m_browser;

protected:
    CBrowserDialog(const BrowserDialogTraits& traits, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    const MessageMap* GetMessageMap() const override;
    const EventSinkMap* GetEventSinkMap() const override;

    virtual std::wstring PageAddress() const = 0;
    // Whether a command may come from the page the top frame shows.
    virtual bool CommandAllowed(bool top, const std::wstring& page) const = 0;
    virtual void OnPageCommand(const std::wstring& command) = 0;

private:
    LRESULT OnNavigate(WPARAM, LPARAM);
    void OnNewWindow3(IDispatch** ppDisp, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url);
    void OnBeforeNavigate2(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                           VARIANT* headers, VARIANT_BOOL* cancel);

    const BrowserDialogTraits& m_traits;
    const MessageMap m_messages;
    const EventSinkMap m_events;
    CWndShadow m_shadow;
    CWebUIController m_ui;
    // The page the top frame shows, the origin of its commands.
    std::wstring m_page;
};
