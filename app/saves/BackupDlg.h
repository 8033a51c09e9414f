// The backup chooser: back up to this computer (the save list) or to the
// network and share (the share dialog, after a login).
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"

class CBackupDlg : public CDialogEx {
public:
    enum { IDD = IDD_BACKUP_CHOOSER };
    explicit CBackupDlg(CWnd* mainDialog) : CDialogEx(IDD, mainDialog) {}

protected:
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnLocal();
    void OnNetwork();
    CWndShadow m_shadow;
};
