/*
 * Opens the main window for a test, runs its messages on the test's own thread and takes it down
 * again. Opening sets up the environment, common controls, GDI+, shadow class and skin before the
 * dialog is created. The caller gets a heap object and hands it back for closing, which unloads
 * the skin last.
 */
#include "main_window_fixture.h"

#include "WndShadow.h"
#include "dskinlite.h"
#include "usb_engine.h"

#include <commctrl.h>

void PumpMessages() {
    MSG msg;
    for (int round = 0; round < 5; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // True means the message was already consumed, so dispatching it too would handle it
            // twice.
            if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        GdiFlush();
    }
}

CQelPhoneManagerDlg* OpenMainWindow(bool delayedStart) {
    SetEnvironmentVariableW(L"QEL_WEB_HOST", L"127.0.0.1:9");
    INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
    InitCommonControlsEx(&icc);
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &g_gdiplusStartupInput, nullptr);
    CWndShadow::RegisterShadowClass(GetModuleHandleW(nullptr));
    if (dsLoadSkin(L"skin", 0) != 1 || !AfxEnableControlContainer()) return nullptr;
    auto* dialog = new CQelPhoneManagerDlg;
    if (!dialog->Create(IDD_QELPHONEMANAGER_DIALOG)) {
        delete dialog;
        return nullptr;
    }
    MSG start;
    // Has to come before the first pump, which would otherwise dispatch the delayed start.
    if (!delayedStart) PeekMessageW(&start, dialog->m_hWnd, UM_DELAYED_START, UM_DELAYED_START, PM_REMOVE);
    dialog->ShowWindow(SW_SHOW);
    PumpMessages();
    return dialog;
}

void CloseMainWindow(CQelPhoneManagerDlg* dialog) {
    // No adb child may be starting when the process ends: under Wine a child
    // caught half-made by its parent's exit never runs and never ends.
    wdj::usb_engine::StopListenDeviceEvent();
    dialog->DestroyWindow();
    delete dialog;
    PumpMessages();
    dsExitSkin();
}
