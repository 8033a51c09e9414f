// The main window: one modal dialog (template 102) for the program's whole
// run, titled "Tobrelin游戏助手". The frame here owns its members, layout,
// message and event tables and window procedure; each concern supplies the
// handlers and threads of its features as members of this one class, in its
// own folder.
#pragma once

#include "classlib.h"
#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "frame/WndShadow.h"

#include "main/GlobalRecords.h"
#include "main/UserMessages.h"
#include "main/resource.h"
#include "usb_engine.h"

#include <memory>
#include <string>

// Forward declarations are enough because the dialog holds these three only through unique_ptr.
// The source file that defines the constructor and destructor must include their full headers,
// since deleting an incomplete type does not compile there.
class CConnectDialog;
class CHomeChildDlg;
class CQelListDlg;

// Start-up runs in two stages: OnInitDialog creates the child windows, starts the page loads and
// posts UM_DELAYED_START, then OnDelayedStart loads the saved tasks and starts the timers, the
// device thread and the update check. Threads may hold this object as a raw pointer and are not
// joined, so they rely on the process ending soon after OnExit closes the dialog.
class CQelPhoneManagerDlg : public CDialogEx {
public:
    enum { IDD = IDD_QELPHONEMANAGER_DIALOG };
    explicit CQelPhoneManagerDlg(CWnd* parent = nullptr);
    ~CQelPhoneManagerDlg() override;

    // --- Members, in construction order ------------------------------------
    HICON m_hIcon;                 // icon 128
    // The object has to exist before OnInitDialog runs, because SetupSkinAndLayout calls Create
    // through this pointer without testing it; only the window behind it comes later.
    std::unique_ptr<CHomeChildDlg> m_homeDlg;     // template 140, child at 0, 50
    CMenu m_menu;                  // menu 131: "set", "sort", "user"
    std::unique_ptr<CQelListDlg> m_listDlg;       // the task pane, template 130
    std::unique_ptr<CConnectDialog> m_connectDlg; // the connecting popup, template 133
    CWndShadow m_shadow;
    // HostPage ties each controller to its browser at the end of SetupSkinAndLayout, which comes
    // before the first NavigateTo, so the pages load into browsers already hosted.
    CWebUIController m_homeUi, m_storeUi, m_savesUi;
    CExplorer1 m_homeBrowser;      // 1009
    CExplorer1 m_storeBrowser;     // 1010
    CExplorer1 m_savesBrowser;     // 1011
    CListCtrl m_appList;           // 1019 installed apps
    CListCtrl m_localSaveList;     // 1065 local saves
    CListCtrl m_netSaveList;       // 1070 network saves
    CExplorer1 m_logoutBrowser;    // 1077, hidden, calls the logout page

    // --- Frame ------------------------------------------------------------------
    BOOL PreTranslateMessage(MSG* msg) override;
    // Called once, from OnInitDialog. It hosts the browsers and creates the home panel, so nothing
    // may navigate or use that panel's window before it.
    void SetupSkinAndLayout();
    // Windows uses the low four bits of a system command itself, so the id is masked with 0xFFF0
    // before it is compared: 0xF012 counts as 0xF010. Commands other than the about box go to
    // default handling.
    void OnSysCommand(UINT id, LPARAM lParam);
    // Draws only while minimised, centring the icon with (extent - icon size + 1) / 2: a client
    // width of 36 and an icon of 32 give 5 / 2 = 2. Otherwise default painting runs.
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // A move can arrive while the dialog is still being set up; DockTaskPane then returns early,
    // as the pane has no window yet.
    void OnMove(int x, int y);
    // Puts the task pane, shown or hidden, at its place beside the window.
    void DockTaskPane();
    void OnDestroy();
    LRESULT OnClickHideTaskPane(WPARAM wParam, LPARAM lParam);
    // Reached by a posted message, so it runs only after OnInitDialog has returned and the message
    // loop is turning.
    LRESULT OnDelayedStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowStore(WPARAM wParam, LPARAM lParam);
    // Reads the task rows before EndDialog, while the list window and its records still exist. For
    // each GPK row busy with checking, unpacking, copying or installing it deletes the half-made
    // unpack folder; rows in other states are left alone.
    void OnExit();
    void OnMenuButton();
    void OnMinimizeButton();
    void OnRootTool();

    // --- Pages, login, settings, feedback, about, home panel (app/pages) --------
    void OnSystemSettings();
    void OnFeedback();
    void OnAbout();
    void OnHomeTab();
    void OnStoreTab();
    void OnSavesTab();
    void OnHomeBack();
    void OnHomeForward();
    void OnHomeRefresh();
    void OnStoreBack();
    void OnStoreForward();
    void OnStoreRefresh();
    void OnSavesBack();
    void OnSavesForward();
    void OnSavesRefresh();
    void OnSearch();
    void OnStoreToHome();
    void OnSavesToHome();
    void OnStoreHomePage();
    void OnBigGamesPage();
    void OnOnlineGamesPage();
    void OnCategoryPage();
    LRESULT OnShowGamePage(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowLogin(WPARAM wParam, LPARAM lParam);
    void OnLoginButton();
    void OnLogout();
    void OnUserButton();
    LRESULT OnShowGoogleServices(WPARAM wParam, LPARAM lParam);
    void SetDevicePages(BOOL connected, _tagDeviceIdentity* identity);
    std::string EncodeUrlUtf8(const std::wstring& text);
    void OnPageLogin(const CString& command);
    // The three new-window handlers follow the browser control's NewWindow3 event: setting *cancel
    // to VARIANT_TRUE stops the new window, and url holds the address it would have opened.
    void OnNewWindowHome(IDispatch** ppDisp, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url);
    void OnNewWindowStore(IDispatch** ppDisp, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url);
    void OnNewWindowSaves(IDispatch** ppDisp, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url);
    // command tells which button the state is for: 1 is forward, 2 is back, and -1 asks for a
    // general toolbar refresh, where enable has no meaning.
    void OnCommandStateChangeHome(long command, VARIANT_BOOL enable);
    void OnCommandStateChangeStore(long command, VARIANT_BOOL enable);
    void OnCommandStateChangeSaves(long command, VARIANT_BOOL enable);
    void OnBeforeNavigateHome(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                              VARIANT* headers, VARIANT_BOOL* cancel);
    void OnBeforeNavigateStore(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                               VARIANT* headers, VARIANT_BOOL* cancel);
    void OnBeforeNavigateSaves(IDispatch* disp, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                               VARIANT* headers, VARIANT_BOOL* cancel);
    // status carries either an HTTP status such as 404 or a negative INET_E code when the failure
    // lies below HTTP; leaving *cancel false lets the browser show its own error page.
    void OnNavigateErrorHome(IDispatch* disp, VARIANT* url, VARIANT* frame, VARIANT* status, VARIANT_BOOL* cancel);
    void OnNavigateErrorStore(IDispatch* disp, VARIANT* url, VARIANT* frame, VARIANT* status, VARIANT_BOOL* cancel);
    void OnNavigateErrorSaves(IDispatch* disp, VARIANT* url, VARIANT* frame, VARIANT* status, VARIANT_BOOL* cancel);

    // --- Phone connection and installed apps (app/phone) --------------------------
    LRESULT OnAgentRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnGsvIcon(WPARAM wParam, LPARAM lParam);
    LRESULT OnDictionaryDownload(WPARAM wParam, LPARAM lParam);
    LRESULT OnDictionaryLoaded(WPARAM wParam, LPARAM lParam);
    LRESULT OnUninstallDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnAppRowChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnAppListReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceConnected(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceDisconnected(WPARAM wParam, LPARAM lParam);
    void OnAppsTab();
    void OnCheckAllApps();
    void OnUninstallSelected();
    void OnRefreshApps();
    void OnSortMenu();
    void OnSortByName();
    void OnSortBySize();
    void OnSortByType();
    void OnSortByInstallTime();
    void OnAppListItemInserted(NMHDR* notify, LRESULT* result);
    void OnAppListItemDeleted(NMHDR* notify, LRESULT* result);
    void StartDeviceListenThread();
    void StartPhoneInfoThread();
    void UpdateConnectionStatus(int connected, const CString& deviceName);
    void UpdatePhonePanel(int connected);
    int SendAgentRequest(const std::string& line);
    void RequestAppIcons(const std::string& unused);
    // Takes the record by value, so the function works on its own copy and the caller's record is
    // untouched. AddLocalSaveRow and AddNetworkSaveRow take theirs the same way.
    void AddAppRow(_tagTaskInfo row);
    void RedrawAppRow(int row);
    void QueueAppUninstall(int row);
    void CancelAppUninstall(int row);
    void UpdateUninstallButton();
    int StartAppUninstall(_tagTaskInfo* row);
    void StartDictionaryLoad();
    void StartDictionaryDownload();
    void ParseUsbDeviceIds(const CString& devicePath, CString& vendorId, CString& productId);

    // --- Downloads, task pane, installation, self-update (app/tasks) -------------
    void StartDownloadEngine();  // the engine's start-up (ordinal 49) with 0
    LRESULT OnTaskPaneRefresh(WPARAM wParam, LPARAM lParam);
    LRESULT OnAutoInstallChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskIconReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnDownloadProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnTaskCountChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnInstallProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnRemoveTask(WPARAM wParam, LPARAM lParam);
    LRESULT OnAddDownloadTaskMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyProgress(WPARAM wParam, LPARAM lParam);
    // Receives timers 1 to 4, which OnDelayedStart sets with intervals from SchedulerTimerMs. They
    // tick on the window's own thread.
    void OnTimer(UINT_PTR timerId);
    void OnDropFiles(HDROP drop);
    // data and its buffer are valid only while the message is being handled; the sender waits for
    // the return.
    BOOL OnCopyData(CWnd* sender, COPYDATASTRUCT* data);
    void OnTaskButton();
    void OnCheckUpdate();
    void AddDownloadTask(CString command);
    void AddOutsideDownloadTask(CString command);  // a protocol link or a second start: asks the user first
    // The package path must already be in g_vecPendingImports: OnInitDialog appends it there first
    // and passes no argument.
    bool StartImportThread();
    void LoadTaskFiles();
    void LoadInstallTaskLine(const CString& line);
    void LoadFinishTaskLine(const CString& line);
    int StartInstallWorker(_tagTaskInfo* row);

    // --- Game saves and web services (app/saves) -----------------------------------
    LRESULT OnShowShareSave(WPARAM wParam, LPARAM lParam);
    LRESULT OnNetSaveIcon(WPARAM wParam, LPARAM lParam);
    LRESULT OnBackupSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnBackupResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowBackupList(WPARAM wParam, LPARAM lParam);
    void OnInstalledGamesTab();
    void OnMySavesTab();
    void OnLocalSavesTab();
    void OnNetworkSavesTab();
    void ShowNetworkSaves(bool askLogin);
    void OnLocalSaveItemInserted(NMHDR* notify, LRESULT* result);
    void OnLocalSaveItemDeleted(NMHDR* notify, LRESULT* result);
    void OnNetSaveItemInserted(NMHDR* notify, LRESULT* result);
    void OnNetSaveItemDeleted(NMHDR* notify, LRESULT* result);
    void RestoreLocalSave(int row);
    void RestoreNetworkSave(int row);
    void DeleteLocalSave(int row);
    int BackupOneGame(const std::string& packageName);
    void ListLocalSaves();
    void AddLocalSaveRow(_tagTaskInfo row);
    void AddNetworkSaveRow(_tagTaskInfo row);
    void DrawSaveRow(int row);
    void FillNetworkSaves();
    void ShowBackupChooser();  // the backup chooser CBackupDlg, run modally

protected:
    // Returns TRUE so that Windows sets the first focus itself; OnDelayedStart later moves it to
    // the home browser.
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const MessageMap* GetMessageMap() const override;
    const EventSinkMap* GetEventSinkMap() const override;

private:
    void OnSkinItemClick(int row, const wchar_t* item);
};

// Call-backs handed to the USB engine; they run on the engine's thread.
void __stdcall OnUsbConnectDevice(const char* deviceId, int state, int detail, void* context);
// The device comes by value, so this call-back holds its own copy, whatever the engine does with
// its record meanwhile.
void __stdcall OnUsbDeviceEvent(wdj::usb_engine::DeviceInfo device, void* context);

// "%d.%d.%d.%d" of the program file's version, "" when it has none.
CString GetAppFileVersion();

// Thread procedures of the features, each started with _beginthreadex and
// never joined; the argument is the main dialog unless the owner says
// otherwise.
unsigned __stdcall DeviceListenThreadProc(void* param);
unsigned __stdcall PhoneInfoThreadProc(void* param);
unsigned __stdcall GetPhoneInfoThreadProc(void* param);
unsigned __stdcall AgentRequestThreadProc(void* param);
unsigned __stdcall EnsureAgentAppThreadProc(void* param);
unsigned __stdcall GetAppListThreadProc(void* param);
unsigned __stdcall UninstallThreadProc(void* param);
unsigned __stdcall DictionaryLoadThreadProc(void* param);
unsigned __stdcall DictionaryDownloadThreadProc(void* param);
unsigned __stdcall GsInfoThreadProc(void* param);
unsigned __stdcall GsDownloadThreadProc(void* param);
unsigned __stdcall GsInstallThreadProc(void* param);
unsigned __stdcall GsUninstallThreadProc(void* param);
unsigned __stdcall DownloadThreadProc(void* param);
unsigned __stdcall TaskIconThreadProc(void* param);
unsigned __stdcall InstallWorkerThreadProc(void* param);
unsigned __stdcall PackageImportThreadProc(void* param);
unsigned __stdcall TaskFileWriterThreadProc(void* param);
// Started last in OnDelayedStart, once g_strAppVersion, g_strMacAddress and g_strWindowsName are
// filled, so it can read them without waiting.
unsigned __stdcall UpdateCheckThreadProc(void* param);
unsigned __stdcall SelfUpdateDownloadThreadProc(void* param);
unsigned __stdcall StatisticsThreadProc(void* param);
unsigned __stdcall BackupThreadProc(void* param);
unsigned __stdcall LocalSavesThreadProc(void* param);
unsigned __stdcall NetworkSavesThreadProc(void* param);
unsigned __stdcall NetSaveIconThreadProc(void* param);
unsigned __stdcall SaveUploadThreadProc(void* param);
