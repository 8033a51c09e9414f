// The uninstall confirmation. In one-app mode it names g_strUninstallAppName
// and offers check box 1050 against further questions.
#pragma once

#include "classlib.h"
#include "resource.h"

class CUninstallDlg : public CDialogEx {
public:
    enum { IDD = IDD_UNINSTALL_CONFIRM };
    CUninstallDlg() : CDialogEx(IDD) {}
};
