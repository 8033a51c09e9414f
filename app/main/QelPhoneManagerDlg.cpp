// The main window's object, its tables and its message routing.
#include "main/QelPhoneManagerDlg.h"
#include "device/ConnectDialog.h"
#include "pages/HomeChildDlg.h"
#include "tasks/QelListDlg.h"

#include "dskinlite.h"
#include "apps/UninstallDlg.h"

#include <commctrl.h>

// The three child dialogs are created as objects with this one as their parent. The main window
// has no handle yet while the constructor runs, so nothing here may rely on m_hWnd.
CQelPhoneManagerDlg::CQelPhoneManagerDlg(CWnd* parent)
    : CDialogEx(IDD, parent),
      m_hIcon(LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_homeDlg(std::make_unique<CHomeChildDlg>(this)),
      m_listDlg(std::make_unique<CQelListDlg>(this)),
      m_connectDlg(std::make_unique<CConnectDialog>(this)) {}

// Defined here, where the headers of the three child dialogs are included: destroying a unique_ptr
// needs the complete type of what it owns.
CQelPhoneManagerDlg::~CQelPhoneManagerDlg() = default;

// Binds the browser and list members to their controls. Before the dialog's first data exchange
// these members have no window, a state that OnSkinItemClick checks for through m_appList.m_hWnd.
void CQelPhoneManagerDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BROWSER_HOME, m_homeBrowser);
    DDX_Control(pDX, IDC_BROWSER_STORE, m_storeBrowser);
    DDX_Control(pDX, IDC_BROWSER_SAVES, m_savesBrowser);
    DDX_Control(pDX, IDC_LIST_APPS, m_appList);
    DDX_Control(pDX, IDC_LIST_LOCAL_SAVES, m_localSaveList);
    DDX_Control(pDX, IDC_LIST_NET_SAVES, m_netSaveList);
    DDX_Control(pDX, IDC_BROWSER_LOGOUT, m_logoutBrowser);
}

// Ties messages, commands, the timer, dropped files and list notifications to their handlers. Some
// entries share one: three mouse messages run OnClickHideTaskPane, UM_AGENT_REQUEST and
// UM_PUSH_SAVE_REQUEST run OnAgentRequest, and both logout commands run OnLogout. Some handler
// names differ from their message: UM_DEVICE_PROPS runs OnDeviceReady, and UM_SETTINGS_CHANGED
// runs OnAutoInstallChanged. UM_SKIN_ITEM_CLICK is not listed, since WindowProc acts on it before
// the map is consulted.
const MessageMap* CQelPhoneManagerDlg::GetMessageMap() const {
    using T = CQelPhoneManagerDlg;
    // Built once, on the first call, and kept until the process ends, so the returned address
    // stays valid. The entries hold member function pointers and no object, so nothing in the
    // table may depend on a particular dialog instance.
    static const MessageMap map{
        CDialogEx::GetMessageMap(),
        {
            // Frame
            msgmap::OnSysCommand(&T::OnSysCommand),
            msgmap::OnSimple(WM_PAINT, &T::OnPaint),
            msgmap::OnQueryDragIcon(&T::OnQueryDragIcon),
            msgmap::OnMove(&T::OnMove),
            msgmap::OnSimple(WM_DESTROY, &T::OnDestroy),
            msgmap::OnMessage(WM_NCLBUTTONDOWN, &T::OnClickHideTaskPane),
            msgmap::OnMessage(WM_LBUTTONDOWN, &T::OnClickHideTaskPane),
            msgmap::OnMessage(WM_MOUSEACTIVATE, &T::OnClickHideTaskPane),
            msgmap::OnMessage(UM_DELAYED_START, &T::OnDelayedStart),
            msgmap::OnMessage(UM_SHOW_STORE, &T::OnShowStore),
            msgmap::OnCommand(IDCANCEL, &T::OnExit),
            msgmap::OnCommand(IDC_BTN_MENU, &T::OnMenuButton),
            msgmap::OnCommand(IDC_BTN_MINIMIZE, &T::OnMinimizeButton),
            msgmap::OnCommand(ID_SET_SETTINGS, &T::OnSystemSettings),
            msgmap::OnCommand(ID_SET_FEEDBACK, &T::OnFeedback),
            msgmap::OnCommand(ID_SET_ROOT_TOOL, &T::OnRootTool),
            msgmap::OnCommand(ID_SET_ABOUT, &T::OnAbout),
            // Tabs and pages
            msgmap::OnCommand(IDC_TAB_HOME, &T::OnHomeTab),
            msgmap::OnCommand(IDC_TAB_STORE, &T::OnStoreTab),
            msgmap::OnCommand(IDC_TAB_SAVES, &T::OnSavesTab),
            msgmap::OnCommand(IDC_HOME_BACK, &T::OnHomeBack),
            msgmap::OnCommand(IDC_HOME_FORWARD, &T::OnHomeForward),
            msgmap::OnCommand(IDC_HOME_REFRESH, &T::OnHomeRefresh),
            msgmap::OnCommand(IDC_STORE_BACK, &T::OnStoreBack),
            msgmap::OnCommand(IDC_STORE_FORWARD, &T::OnStoreForward),
            msgmap::OnCommand(IDC_STORE_REFRESH, &T::OnStoreRefresh),
            msgmap::OnCommand(IDC_SAVES_BACK, &T::OnSavesBack),
            msgmap::OnCommand(IDC_SAVES_FORWARD, &T::OnSavesForward),
            msgmap::OnCommand(IDC_SAVES_REFRESH, &T::OnSavesRefresh),
            msgmap::OnCommand(IDC_BTN_SEARCH, &T::OnSearch),
            msgmap::OnCommand(IDC_STORE_TO_HOME, &T::OnStoreToHome),
            msgmap::OnCommand(IDC_SAVES_TO_HOME, &T::OnSavesToHome),
            msgmap::OnCommand(IDC_STORE_HOME_PAGE, &T::OnStoreHomePage),
            msgmap::OnCommand(IDC_STORE_BIG_GAMES, &T::OnBigGamesPage),
            msgmap::OnCommand(IDC_STORE_ONLINE_GAMES, &T::OnOnlineGamesPage),
            msgmap::OnCommand(IDC_STORE_CATEGORIES, &T::OnCategoryPage),
            msgmap::OnMessage(UM_SHOW_GAME_PAGE, &T::OnShowGamePage),
            // Login, home panel
            msgmap::OnMessage(UM_SHOW_LOGIN, &T::OnShowLogin),
            msgmap::OnCommand(IDC_BTN_LOGIN, &T::OnLoginButton),
            msgmap::OnCommand(IDC_BTN_LOGOUT, &T::OnLogout),
            msgmap::OnCommand(ID_USER_LOGOUT, &T::OnLogout),
            msgmap::OnCommand(IDC_BTN_USER, &T::OnUserButton),
            msgmap::OnMessage(UM_SHOW_GOOGLE_SERVICES, &T::OnShowGoogleServices),
            // Phone connection and installed apps
            msgmap::OnMessage(UM_AGENT_REQUEST, &T::OnAgentRequest),
            msgmap::OnMessage(UM_PUSH_SAVE_REQUEST, &T::OnAgentRequest),
            msgmap::OnMessage(UM_GSV_ICON, &T::OnGsvIcon),
            msgmap::OnMessage(UM_DICT_DOWNLOAD, &T::OnDictionaryDownload),
            msgmap::OnMessage(UM_DICT_LOADED, &T::OnDictionaryLoaded),
            msgmap::OnMessage(UM_UNINSTALL_DONE, &T::OnUninstallDone),
            msgmap::OnMessage(UM_APP_ROW_CHANGED, &T::OnAppRowChanged),
            msgmap::OnMessage(UM_APP_LIST_READY, &T::OnAppListReady),
            msgmap::OnMessage(UM_DEVICE_EVENT, &T::OnDeviceEvent),
            msgmap::OnMessage(UM_DEVICE_PROPS, &T::OnDeviceReady),
            msgmap::OnMessage(UM_DEVICE_CONNECTED, &T::OnDeviceConnected),
            msgmap::OnMessage(UM_DEVICE_DISCONNECTED, &T::OnDeviceDisconnected),
            msgmap::OnCommand(IDC_TAB_APPS, &T::OnAppsTab),
            msgmap::OnCommand(IDC_CHECK_ALL_APPS, &T::OnCheckAllApps),
            msgmap::OnCommand(IDC_BTN_UNINSTALL_CHECKED, &T::OnUninstallSelected),
            msgmap::OnCommand(IDC_BTN_REFRESH_APPS, &T::OnRefreshApps),
            msgmap::OnCommand(IDC_BTN_SORT_APPS, &T::OnSortMenu),
            msgmap::OnCommand(ID_SORT_BY_NAME, &T::OnSortByName),
            msgmap::OnCommand(ID_SORT_BY_SIZE, &T::OnSortBySize),
            msgmap::OnCommand(ID_SORT_BY_INSTALL_TIME, &T::OnSortByInstallTime),
            msgmap::OnCommand(ID_SORT_BY_TYPE, &T::OnSortByType),
            msgmap::OnNotify(LVN_INSERTITEM, IDC_LIST_APPS, &T::OnAppListItemInserted),
            msgmap::OnNotify(LVN_DELETEITEM, IDC_LIST_APPS, &T::OnAppListItemDeleted),
            // Downloads, task pane, installation
            msgmap::OnMessage(UM_TASKS_CHANGED, &T::OnTaskPaneRefresh),
            msgmap::OnMessage(UM_SETTINGS_CHANGED, &T::OnAutoInstallChanged),
            msgmap::OnMessage(UM_TASK_ICON_READY, &T::OnTaskIconReady),
            msgmap::OnMessage(UM_DOWNLOAD_PROGRESS, &T::OnDownloadProgress),
            msgmap::OnMessage(UM_TASK_COUNTS, &T::OnTaskCountChanged),
            msgmap::OnMessage(UM_INSTALL_PROGRESS, &T::OnInstallProgress),
            msgmap::OnMessage(UM_REMOVE_TASK, &T::OnRemoveTask),
            msgmap::OnMessage(UM_ADD_DOWNLOAD, &T::OnAddDownloadTaskMessage),
            msgmap::OnMessage(UM_COPY_PROGRESS, &T::OnCopyProgress),
            msgmap::OnTimer(&T::OnTimer),
            msgmap::OnDropFiles(&T::OnDropFiles),
            msgmap::OnCopyData(&T::OnCopyData),
            msgmap::OnCommand(IDC_BTN_TASK, &T::OnTaskButton),
            msgmap::OnCommand(IDC_BTN_TASK_DOWN, &T::OnTaskButton),
            msgmap::OnCommand(ID_SET_CHECK_UPDATE, &T::OnCheckUpdate),
            // Game saves
            msgmap::OnMessage(UM_SHOW_SHARE_SAVE, &T::OnShowShareSave),
            msgmap::OnMessage(UM_NETSAVE_ICON, &T::OnNetSaveIcon),
            msgmap::OnMessage(UM_BACKUP_SELECTED, &T::OnBackupSelected),
            msgmap::OnMessage(UM_BACKUP_RESULT, &T::OnBackupResult),
            msgmap::OnMessage(UM_SHOW_BACKUP_LIST, &T::OnShowBackupList),
            msgmap::OnCommand(IDC_SUBTAB_GAMES, &T::OnInstalledGamesTab),
            msgmap::OnCommand(IDC_SUBTAB_MY_SAVES, &T::OnMySavesTab),
            msgmap::OnCommand(IDC_SUBTAB_LOCAL_SAVES, &T::OnLocalSavesTab),
            msgmap::OnCommand(IDC_SUBTAB_NET_SAVES, &T::OnNetworkSavesTab),
            msgmap::OnNotify(LVN_INSERTITEM, IDC_LIST_LOCAL_SAVES, &T::OnLocalSaveItemInserted),
            msgmap::OnNotify(LVN_DELETEITEM, IDC_LIST_LOCAL_SAVES, &T::OnLocalSaveItemDeleted),
            msgmap::OnNotify(LVN_INSERTITEM, IDC_LIST_NET_SAVES, &T::OnNetSaveItemInserted),
            msgmap::OnNotify(LVN_DELETEITEM, IDC_LIST_NET_SAVES, &T::OnNetSaveItemDeleted),
        }};
    return &map;
}

// Gives the home, store and saves browsers the same four events, each with a handler of its own
// per browser. The logout browser bound in DoDataExchange has no entry, so its events reach no
// handler through this table. A further browser page needs its four lines here as well as its
// DDX_Control line.
const EventSinkMap* CQelPhoneManagerDlg::GetEventSinkMap() const {
    using T = CQelPhoneManagerDlg;
    static const EventSinkMap map{
        CDialogEx::GetEventSinkMap(),
        {
            browser_events::NewWindow3(IDC_BROWSER_HOME, &T::OnNewWindowHome),
            browser_events::NewWindow3(IDC_BROWSER_STORE, &T::OnNewWindowStore),
            browser_events::NewWindow3(IDC_BROWSER_SAVES, &T::OnNewWindowSaves),
            browser_events::CommandStateChange(IDC_BROWSER_HOME, &T::OnCommandStateChangeHome),
            browser_events::CommandStateChange(IDC_BROWSER_STORE, &T::OnCommandStateChangeStore),
            browser_events::CommandStateChange(IDC_BROWSER_SAVES, &T::OnCommandStateChangeSaves),
            browser_events::BeforeNavigate2(IDC_BROWSER_HOME, &T::OnBeforeNavigateHome),
            browser_events::BeforeNavigate2(IDC_BROWSER_STORE, &T::OnBeforeNavigateStore),
            browser_events::BeforeNavigate2(IDC_BROWSER_SAVES, &T::OnBeforeNavigateSaves),
            browser_events::NavigateError(IDC_BROWSER_HOME, &T::OnNavigateErrorHome),
            browser_events::NavigateError(IDC_BROWSER_STORE, &T::OnNavigateErrorStore),
            browser_events::NavigateError(IDC_BROWSER_SAVES, &T::OnNavigateErrorSaves),
        }};
    return &map;
}

// The phone connects through the USB engine's call-backs only, so
// WM_DEVICECHANGE goes on like any other message; clicks on the items of
// list rows are acted on before the message map sees them.
LRESULT CQelPhoneManagerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam carries the row and lParam the address of the clicked item's name; a message without
    // a name is not acted on. The call is synchronous, so the name has to stay readable only until
    // OnSkinItemClick has copied it.
    if (message == UM_SKIN_ITEM_CLICK && lParam)
        OnSkinItemClick(static_cast<int>(wParam), reinterpret_cast<const wchar_t*>(lParam));
    // A click goes on to the base class even after it has been handled, like any other message.
    return CDialogEx::WindowProc(message, wParam, lParam);
}

// Chooses the action by the name of the clicked skin item. The comparisons are exact and
// case-sensitive, so a name changed in the skin must be changed here too. The name does not change
// on the way down, so at most one action runs, and an unknown name does nothing.
void CQelPhoneManagerDlg::OnSkinItemClick(int row, const wchar_t* item) {
    const std::wstring name(item);
    // The row data of the app list is a _tagTaskInfo pointer. A negative row or a list without a
    // window gives null, which the branches below test before use. The lookup happens for every
    // item name, but the save branches pass on just the row number; they must not use this record,
    // as their row need not be a row of the app list.
    auto* record = reinterpret_cast<_tagTaskInfo*>(row >= 0 && m_appList.m_hWnd ? m_appList.GetItemData(row) : 0);
    if (name == L"normal_uninstall" || name == L"checked_uninstall") {
        // The clicked item is the picture shown before the click, so its name tells the old state.
        // A click on "normal_uninstall" means the row was unchecked: selected becomes 1,
        // "checked_uninstall" is shown and "normal_uninstall" hidden. A click on
        // "checked_uninstall" does the reverse.
        const bool check = name == L"normal_uninstall";
        if (record) record->selected = check ? 1 : 0;
        // The two items get opposite visibility, so one of them is there to receive the next
        // click; changing one call without the other would show both or neither.
        dsSetDrawItemVisibleEx(m_appList, row, 0, L"checked_uninstall", check ? 1 : 0, 0);
        dsSetDrawItemVisibleEx(m_appList, row, 0, L"normal_uninstall", check ? 0 : 1, 0);
        // Comes after the record's selected flag is set, so that the button is updated from the
        // new state.
        UpdateUninstallButton();
    }
    if (name == L"uninstall") {
        if (g_bAskBeforeUninstall) {
            // The confirmation gets its texts through these globals and not through arguments, so
            // they must be set before the dialog opens. Without a record both texts are empty; the
            // note is "package" only if the record lists data paths.
            g_strUninstallAppName = record ? record->name : CString();
            g_strUninstallNote = record && !record->dataPaths.IsEmpty() ? L"package" : L"";
            g_bUninstallOneApp = 1;
            CUninstallDlg confirm;
            // DoModal returns only when the confirmation closes, so the click message is still
            // being handled until then. Any answer but IDOK queues nothing.
            if (confirm.DoModal() == IDOK) QueueAppUninstall(row);
        } else {
            QueueAppUninstall(row);
        }
    }
    if (name == L"uninstall_no") CancelAppUninstall(row);
    // The restore and delete actions for saves start straight from the click; no question is asked
    // at this point.
    if (name == L"huanyuan") RestoreLocalSave(row);
    if (name == L"huanyuan_net") RestoreNetworkSave(row);
    if (name == L"gsvloc_remove") DeleteLocalSave(row);
}

// Enter and Escape never close the main window; Enter in the search box
// starts a search.
BOOL CQelPhoneManagerDlg::PreTranslateMessage(MSG* msg) {
    // Without this the dialog's keyboard handling would turn Escape into IDCANCEL, which the
    // message map sends to OnExit, and Enter into the default button's command.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        const HWND search = ::GetDlgItem(m_hWnd, IDC_EDIT_SEARCH);
        // Enter searches only while the search box has the focus; the null test keeps a missing
        // box from matching when no window of this thread has the focus.
        if (msg->wParam == VK_RETURN && search && ::GetFocus() == search) OnSearch();
        // TRUE ends the handling of the key, so no control in this window receives Enter or Escape
        // as a key press. A control that needs either key must be let through before this point.
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}
