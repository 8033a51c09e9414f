// The settings dialog (template 132, "设置"): the install place, the file
// associations, automatic installation and the download folder, kept in
// qelSet.ini beside the program. Created hidden it is also the program's
// reader of these settings; only its OK writes them.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"

class CSetDlg : public CDialogEx {
public:
    enum { IDD = IDD_SETTINGS };
    explicit CSetDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    // Rewrites the associations of .apk, .gpk and .gsv (removing those that
    // name this program first) and registers or removes the shell extension.
    void SetFileAssociations(BOOL associate);
    void RegisterDeraVezir(BOOL registerIt);

protected:
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnBnClickedOk();
    void OnBnClickedReset();
    void OnBrowsePath();
    void OnCloseButton();

    CWndShadow m_shadow;
};
