// Dialogs of the class library: built from a dialog template of the
// program's resources, run modally (a loop of our own that offers every
// message to PreTranslateMessage first) or created modeless.
#pragma once

#include "Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or the value given to EndDialog; -1 when the window
    // cannot be created.
    virtual INT_PTR DoModal();
    // Modeless: the window is created (shown only when the template says so)
    // and lives until DestroyWindow.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(UINT templateId, HWND owner);
    LRESULT HandleInitDialog();
    void RunModalLoop();

    bool m_modal;
    bool m_endModal;
    int m_modalResult;
};

// The extended dialog: the same as CDialog for this product.
class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};
