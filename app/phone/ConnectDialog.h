// The modeless popup shown while a phone is being connected.
#pragma once

#include "classlib.h"
#include "resource.h"

class CConnectDialog : public CDialogEx {
public:
    enum { IDD = IDD_CONNECTING };
    explicit CConnectDialog(CWnd* mainDialog) : CDialogEx(IDD, mainDialog) {}
};
