// The feedback dialog (template 145): the feedback page, told the program
// version, the Windows name and the phone; "qel:win_close" closes it.
#pragma once

#include "pages/browser_dialog.h"
#include "pages/pages_resource.h"

#include <string>

class CQaDlg : public CBrowserDialog {
public:
    enum { IDD = IDD_FEEDBACK };
    explicit CQaDlg(CWnd* parent = nullptr);

protected:
    std::wstring PageAddress() const override;
    bool CommandAllowed(bool top, const std::wstring& page) const override;
    void OnPageCommand(const std::wstring& command) override;
};

// The feedback page's address from the texts known now.
std::wstring CurrentFeedbackAddress();
