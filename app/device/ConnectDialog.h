// The modeless popup shown while a phone is being connected.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "device/phone_resource.h"
#include "main/resource.h"

class CConnectDialog : public CDialogEx {
public:
    enum { IDD = IDD_CONNECTING };
    explicit CConnectDialog(CWnd* mainDialog) : CDialogEx(IDD, mainDialog) {}

    // Shown at 498 by 302 pixels, centred on the main dialog, and painted.
    void ShowCentred();

protected:
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnClose();
    CWndShadow m_shadow;
};
