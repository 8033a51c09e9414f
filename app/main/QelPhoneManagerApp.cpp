/*
 * Sets up the process, then either opens the main dialog or passes its command line to a copy
 * already running. The command line is parsed before the window search, because the parsed package
 * path or download command is the text to hand over; a first start leaves it in the globals.
 * ExitInstance takes down the skin and GDI+.
 */
#include "main/QelPhoneManagerApp.h"

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "frame/WndShadow.h"
#include "dskinlite.h"
#include "main/start_up.h"

#include <commctrl.h>

BOOL CQelPhoneManagerApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof controls, 0xFF};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    AllowMessagesThroughFilter();
    Gdiplus::GdiplusStartup(&g_gdiplusToken, &g_gdiplusStartupInput, nullptr);
    CWndShadow::RegisterShadowClass(m_hInstance);
    dsLoadSkin(L"skin", 0);
    AfxEnableControlContainer();

    const wchar_t* commandLine = GetCommandLineW();
    CCommonHelper helper;
    const bool package = ParsePackageArgument(commandLine);
    // A package argument wins: the download command is not even built when one was found.
    const bool download = !package && helper.BuildLaunchDownloadCommand(commandLine) != 0;

    HWND running = FindWindowW(nullptr, kMainWindowTitle);
    if (running) {
        if (!package && !download) return FALSE;
        const std::wstring text = package ? kHandOverPrefix + g_strPendingPackage
                                          : std::wstring(g_strPendingDownloadCommand.GetString());
        // A window that did not answer in time is left alone: bringing it
        // forward would wait on it again.
        if (SendHandOver(running, text)) SwitchToThisWindow(running, TRUE);
        return TRUE;
    }
    CQelPhoneManagerDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The dialog is a local object, so the pointer to it must not outlive this block.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CQelPhoneManagerApp::ExitInstance() {
    dsExitSkin();
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    return CWinApp::ExitInstance();
}
