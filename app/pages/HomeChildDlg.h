// The home panel: a child dialog on the left of the home tab with the
// phone's panel and the shortcut buttons.
#pragma once

#include "classlib.h"
#include "resource.h"

class CHomeChildDlg : public CDialogEx {
public:
    enum { IDD = IDD_HOME_PANEL };
    explicit CHomeChildDlg(CWnd* mainDialog = nullptr) : CDialogEx(IDD, mainDialog) {}
};
