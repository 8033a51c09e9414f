// The about box (template 100): program name and version, and a link to the
// maker's site.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "pages/pages_resource.h"

class CAboutDialog : public CDialogEx {
public:
    enum { IDD = IDD_ABOUTBOX };
    explicit CAboutDialog(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

protected:
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnSiteLink();
    void OnCloseButton();

    CWndShadow m_shadow;
};
