// The home panel (template 140): a child of the main window on the left of
// the home tab, with the phone's storage bars and the shortcut buttons.
#pragma once

#include "classlib.h"
#include "main/resource.h"

class CHomeChildDlg : public CDialogEx {
public:
    enum { IDD = IDD_HOME_PANEL };
    explicit CHomeChildDlg(CWnd* mainDialog = nullptr) : CDialogEx(IDD, mainDialog) {}

    CProgressCtrl m_memory;    // 1059
    CProgressCtrl m_storage1;  // 1060
    CProgressCtrl m_storage2;  // 1079

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnBigGames();
    void OnBrandGames();
    void OnBackup();
    void OnRestore();
    void OnGoogleServices();
    void OnRootTool();
};
