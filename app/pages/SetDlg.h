// The settings dialog. Its initialisation fills the automatic-installation
// box (1047) and the download folder (1036) from qelSet.ini; only its OK
// writes the file.
#pragma once

#include "classlib.h"
#include "resource.h"

class CSetDlg : public CDialogEx {
public:
    enum { IDD = IDD_SETTINGS };
    explicit CSetDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}
};
