// The main window's initialisation, layout and delayed start.
#include "main/QelPhoneManagerDlg.h"
#include "device/ConnectDialog.h"
#include "pages/HomeChildDlg.h"
#include "tasks/QelListDlg.h"

#include "helper/CommonHelper.h"
#include "main/ServiceHosts.h"
#include "places/program_places.h"
#include "pages/SetDlg.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "helper/detached_thread.h"
#include "pages/page_hosting.h"
#include "install/scheduler_timers.h"

namespace {

CCommonHelper helper;

const wchar_t* const kHomeStartPath = L"/index.php?action=homev2&opt=new_indexs";
const wchar_t* const kStoreStartPath = L"/index.php?action=storev2&opt=index";
const wchar_t* const kSavesStartPath = L"/index.php?page=1&action=cundangv2&opt=index";

}  // namespace

BOOL CQelPhoneManagerDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    wchar_t about[128] = L"";
    // GetSystemMenu(FALSE) hands out a copy this window may change. Without the string nothing is
    // added, not even the separator.
    if (LoadStringW(AfxGetInstanceHandle(), IDS_ABOUTBOX, about, 128) > 0)
        if (CMenu* system = GetSystemMenu(FALSE)) {
            system->AppendMenu(MF_SEPARATOR);
            system->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    StartDownloadEngine();
    SetWindowText(kMainWindowTitle);
    SetupSkinAndLayout();

    m_listDlg->Create(IDD_TASK_PANE, this);
    DockTaskPane();
    m_connectDlg->Create(IDD_CONNECTING, this);
    m_connectDlg->MoveWindow(0, 0, 0, 0);

    const std::wstring pages = ServiceHostUrl(ServiceHost::Page);
    NavigateTo(m_homeBrowser, pages + kHomeStartPath);
    NavigateTo(m_storeBrowser, pages + kStoreStartPath);
    NavigateTo(m_savesBrowser, pages + kSavesStartPath);
    // Keeps the browsers from taking dropped files as pages to open.
    m_homeBrowser.SetRegisterAsDropTarget(FALSE);
    m_storeBrowser.SetRegisterAsDropTarget(FALSE);
    m_savesBrowser.SetRegisterAsDropTarget(FALSE);

    // Setting the check sends no click, so OnHomeTab has to be called directly.
    CheckDlgButton(IDC_TAB_HOME, BST_CHECKED);
    OnHomeTab();

    // Ends a leftover process before OnDelayedStart starts the device thread, not after, when it
    // could be one in use.
    helper.KillProcessByName(L"qel_adb.exe");
    if (!g_strPendingPackage.empty()) {
        g_vecPendingImports.push_back(g_strPendingPackage);
        StartImportThread();
    }
    PostMessage(WM_EXITSIZEMOVE);
    // Posted messages keep their order, so WM_EXITSIZEMOVE is handled first; both wait until this
    // method has returned.
    PostMessage(UM_DELAYED_START);
    return TRUE;
}

void CQelPhoneManagerDlg::SetupSkinAndLayout() {
    m_shadow.AttachToDialog(m_hWnd);
    m_menu.LoadMenu(IDR_MAIN_MENU);

    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"maindialog", 0);
    // All controls are skinned before any is moved. Both passes find the control by its id in the
    // same table, so an entry's kind, item and place stay together.
    for (int i = 0; i < kMainControlCount; ++i)
        dsSkinWindow(::GetDlgItem(m_hWnd, kMainControls[i].id), kMainControls[i].kind, kMainControls[i].item, 0);
    for (int i = 0; i < kMainControlCount; ++i) {
        const SkinnedControlPlace& c = kMainControls[i];
        ::MoveWindow(::GetDlgItem(m_hWnd, c.id), c.x, c.y, c.width, c.height, TRUE);
    }

    for (int i = 0; i < kHiddenAtStartCount; ++i) ::ShowWindow(::GetDlgItem(m_hWnd, kHiddenAtStart[i]), SW_HIDE);
    for (int i = 0; i < kDisabledAtStartCount; ++i) ::EnableWindow(::GetDlgItem(m_hWnd, kDisabledAtStart[i]), FALSE);
    dsSetDrawItemVisible(m_hWnd, 5, 5, 0, 1);
    m_logoutBrowser.MoveWindow(0, 0, 0, 0);
    m_logoutBrowser.ShowWindow(SW_HIDE);

    m_homeDlg->Create(IDD_HOME_PANEL, this);
    // right and bottom serve as width and height here, as in kHomeBrowserPlace and kTaskPaneDock,
    // not as edges.
    m_homeDlg->MoveWindow(kHomePanelPlace.left, kHomePanelPlace.top, kHomePanelPlace.right, kHomePanelPlace.bottom);
    m_homeBrowser.MoveWindow(kHomeBrowserPlace.left, kHomeBrowserPlace.top, kHomeBrowserPlace.right,
                             kHomeBrowserPlace.bottom);
    m_storeBrowser.MoveWindow(0, 0, 0, 0);
    m_savesBrowser.MoveWindow(0, 0, 0, 0);
    // SWP_NOMOVE and SWP_NOSIZE make the zeros ignored: only the stacking order changes, putting
    // the browsers behind the other child windows.
    for (CExplorer1* browser : {&m_homeBrowser, &m_storeBrowser, &m_savesBrowser})
        browser->SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    for (CListCtrl* list : {&m_appList, &m_localSaveList, &m_netSaveList}) {
        list->MoveWindow(0, 0, 0, 0);
        // In report view a list shows rows only once it has a column, so each gets a single
        // untitled one.
        list->InsertColumn(0, L"", LVCFMT_LEFT, kListColumnWidth);
    }

    HostPage(m_homeBrowser, m_homeUi);
    HostPage(m_storeBrowser, m_storeUi);
    HostPage(m_savesBrowser, m_savesUi);
}

LRESULT CQelPhoneManagerDlg::OnDelayedStart(WPARAM, LPARAM) {
    m_connectDlg->ShowWindow(SW_HIDE);
    m_listDlg->ShowWindow(SW_HIDE);
    m_homeBrowser.SetFocus();

    // The settings dialog is the one reader of the automatic-install choice.
    CSetDlg settings;
    // The window exists only long enough for its own initialisation to set the box.
    if (settings.Create(IDD_SETTINGS, nullptr)) {
        settings.ShowWindow(SW_HIDE);
        // Only a checked box changes the flag; an unchecked one, or a dialog that fails to open,
        // leaves the earlier value.
        if (settings.IsDlgButtonChecked(1047) == BST_CHECKED) g_bAutoInstall = 1;
        settings.DestroyWindow();
    }

    // Tasks are loaded before the timers and the device thread start, so neither meets a
    // half-filled list.
    LoadTaskFiles();
    const std::wstring ini = SettingsFile();
    for (int timer = 1; timer <= 4; ++timer) SetTimer(timer, SchedulerTimerMs(ini, timer));
    StartDeviceListenThread();
    if (!g_strPendingDownloadCommand.IsEmpty()) AddOutsideDownloadTask(g_strPendingDownloadCommand);

    g_strAppVersion = GetAppFileVersion();
    g_strMacAddress = GetMacAddressText();
    g_strWindowsName = GetWindowsNameText();

    StartDetachedThread(&UpdateCheckThreadProc, this);
    return 0;
}
