// The uninstall confirmation. In one-app mode (g_bUninstallOneApp) it names
// g_strUninstallAppName and offers check box 1050 against further
// questions; otherwise it counts the ticked apps.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"

// The number of ticked apps the multi-app question names.
extern int g_nUninstallSelectedCount;

class CUninstallDlg : public CDialogEx {
public:
    enum { IDD = IDD_UNINSTALL_CONFIRM };
    CUninstallDlg() : CDialogEx(IDD) {}

protected:
    BOOL OnInitDialog() override;
    // OK: in one-app mode the check box decides whether the next single
    // uninstall asks again.
    void OnOK() override;

private:
    CWndShadow m_shadow;
};
