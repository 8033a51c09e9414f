/*
 * Runs the dialog that installs and removes Google services on the phone. GsSetPhase switches the
 * window between its stages, while downloading, installing and uninstalling run on detached
 * threads that are given the dialog's window handle. Download progress is shared through
 * g_pGsDownloadStatus under its mutex and read when UM_GS_DOWNLOAD_PROGRESS arrives. A finished
 * download releases its engine task and starts the install thread; GsFinish shows an outcome.
 */
#include "gservices/google_services_dialog.h"

#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "agent/agent_protocol.h"
#include "download_engine.h"
#include "dskinlite.h"
#include "gservices/google_services_resource.h"
#include "gservices/google_services_texts.h"
#include "main/main_layout.h"
#include "helper/detached_thread.h"

#include <commctrl.h>

using namespace qel_phone_link;

// Guarded by the mutex below. The progress handler copies it whole and works on the copy.
GsDownloadStatus* g_pGsDownloadStatus = new GsDownloadStatus;
std::mutex g_lockGsDownloadStatus;
// 0 after the first install button and 1 after the second, so that a reinstall can repeat the last
// choice.
std::atomic<int> g_nGsPackageType{0};

namespace {

// Cancel, reinstall, OK and the second uninstall button share one place, so no two of them may be
// visible together.
const SkinnedControlPlace kControls[] = {
    {IDCANCEL, DS_KIND_BUTTON, L"btn_close", 554, 4, 24, 24},
    {IDC_GS_INSTALL_MIN, DS_KIND_BUTTON, L"btn_gs_install", 480, 194, 71, 27},
    {IDC_GS_INSTALL_MAX, DS_KIND_BUTTON, L"btn_gs_install", 480, 284, 71, 27},
    {IDC_GS_PROGRESS, DS_KIND_PROGRESS, L"progress", 30, 260, 530, 6},
    {IDC_GS_CANCEL, DS_KIND_BUTTON, L"btn_gs_cancel", 488, 294, 71, 27},
    {IDC_GS_REINSTALL, DS_KIND_BUTTON, L"btn_gs_reinstall", 488, 294, 71, 27},
    {IDC_GS_OK, DS_KIND_BUTTON, L"btn_gs_ok", 488, 294, 71, 27},
    {IDC_GS_UNINSTALL_MIN, DS_KIND_BUTTON, L"btn_gs_uninstall", 396, 194, 71, 27},
    {IDC_GS_UNINSTALL_MAX, DS_KIND_BUTTON, L"btn_gs_uninstall", 396, 284, 71, 27},
    {IDC_GS_REUNINSTALL, DS_KIND_BUTTON, L"btn_gs_reuninstall", 488, 294, 71, 27},
};

const SkinnedControlPlace kUninstallControls[] = {
    {IDOK, DS_KIND_BUTTON, L"btn_set_ok", 22, 140, 82, 32},
    {IDCANCEL, DS_KIND_BUTTON, L"btn_set_cancel", 116, 140, 82, 32},
};

const wchar_t kInstalling[] = L"正在安装，文件较大请耐心等待...";

}  // namespace

// The posted message carries only a pointer, so the text is kept in a global; a local string would
// be gone before the main window reads it. Returns false when that window is not found or the post
// fails.
bool GsPostAgentLine(const std::string& line) {
    g_strGsAgentLine = line;
    HWND main = FindWindowW(nullptr, kMainWindowTitle);
    return main && PostMessageW(main, UM_AGENT_REQUEST, reinterpret_cast<WPARAM>(g_strGsAgentLine.c_str()), 0);
}

// --- Steps on the dialog's window -----------------------------------------------

void GsSetValue(HWND dialog, const wchar_t* name, const std::wstring& text) {
    dsSetDrawItemValue(dialog, name, text.c_str(), 1);
}

void GsShowItems(HWND dialog, int first, int last, bool visible) {
    dsSetDrawItemVisible(dialog, first, last, visible ? 1 : 0, 1);
}

void GsShowControls(HWND dialog, std::initializer_list<int> ids, bool visible) {
    for (int id : ids) {
        // An id without a control in this dialog is skipped.
        if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
}

void GsEnableControls(HWND dialog, std::initializer_list<int> ids, bool enable) {
    for (int id : ids) {
        if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
    }
}

void GsSetProgress(HWND dialog, int position) {
    if (HWND bar = GetDlgItem(dialog, IDC_GS_PROGRESS)) SendMessageW(bar, PBM_SETPOS, position, 0);
}

// Phase 2 is a running installation, where variant 1 shows item 22 and any other shows item 23.
// Phase 3 is the result, where variant 1 means success. Other phases change nothing.
void GsSetPhase(HWND dialog, int phase, int variant) {
    if (phase == 2) {
        GsShowControls(dialog, {IDC_GS_CANCEL, IDC_GS_PROGRESS}, true);
        GsShowControls(dialog,
                       {IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX, IDC_GS_REINSTALL, IDC_GS_OK, IDC_GS_UNINSTALL_MIN,
                        IDC_GS_UNINSTALL_MAX, IDC_GS_REUNINSTALL},
                       false);
        GsShowItems(dialog, 31, 33, false);
        GsSetValue(dialog, L"state", L"准备安装...");
        GsSetProgress(dialog, 0);
        // Entering phase 2 is what starts the download, so a call made just to refresh the display
        // would start another one. The buttons that lead here are hidden above.
        StartDetachedThread(GsDownloadThreadProc, dialog);
        GsShowItems(dialog, 11, 12, false);
        GsShowItems(dialog, 21, 21, true);
        GsShowItems(dialog, 24, 24, true);
        GsShowItems(dialog, 25, 25, false);
        GsShowItems(dialog, variant == 1 ? 22 : 23, variant == 1 ? 22 : 23, true);
        GsShowItems(dialog, variant == 1 ? 23 : 22, variant == 1 ? 23 : 22, false);
    } else if (phase == 3) {
        GsShowControls(dialog,
                       {IDC_GS_CANCEL, IDC_GS_PROGRESS, IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX, IDC_GS_UNINSTALL_MIN,
                        IDC_GS_UNINSTALL_MAX, IDC_GS_REUNINSTALL},
                       false);
        GsSetProgress(dialog, 0);
        GsShowItems(dialog, 24, 25, false);
        const bool success = variant == 1;
        GsShowItems(dialog, 31, 31, true);
        GsShowItems(dialog, 32, 32, success);
        GsShowItems(dialog, 33, 33, !success);
        // OK and reinstall share a place, so exactly one of them is shown.
        GsShowControls(dialog, {IDC_GS_OK}, success);
        GsShowControls(dialog, {IDC_GS_REINSTALL}, !success);
    }
}

// The texts first: they show together with their group.
void GsFinish(HWND dialog, bool success, const wchar_t* result, const wchar_t* cause) {
    GsSetValue(dialog, L"result", result);
    GsSetValue(dialog, L"cause", cause);
    GsSetPhase(dialog, 3, success ? 1 : 2);
}

// The id is taken and cleared in one step under the lock, so only one caller stops and deletes a
// given task; a later call finds 0 and returns. The engine is called after the lock has been
// released.
void GsReleaseDownloadTask() {
    int task;
    {
        std::lock_guard<std::mutex> hold(g_lockGsDownloadStatus);
        task = g_pGsDownloadStatus->engineTask;
        g_pGsDownloadStatus->engineTask = 0;
    }
    if (!task) return;
    stop_task(task);
    delete_task(task);
}

// --- CGsDlg -------------------------------------------------------------------------

const MessageMap* CGsDlg::GetMessageMap() const {
    using T = CGsDlg;
    // Built once, on the first call, and chained to the base class's map. The three uninstall
    // buttons share one handler.
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_GS_INSTALL_MIN, &T::OnBnClickedInstallMin),
                                 msgmap::OnCommand(IDC_GS_INSTALL_MAX, &T::OnBnClickedInstallMax),
                                 msgmap::OnCommand(IDC_GS_CANCEL, &T::OnBnClickedCancel),
                                 msgmap::OnMessage(UM_GS_START, &T::OnGsStart),
                                 msgmap::OnMessage(UM_GS_DOWNLOAD_PROGRESS, &T::OnGsDownloadProgress),
                                 msgmap::OnCommand(IDC_GS_REINSTALL, &T::OnBnClickedReinstall),
                                 msgmap::OnCommand(IDC_GS_OK, &T::OnBnClickedOk),
                                 msgmap::OnCommand(IDCANCEL, &T::OnBnClickedClose),
                                 msgmap::OnCommand(IDC_GS_UNINSTALL_MIN, &T::OnBnClickedUninstall),
                                 msgmap::OnCommand(IDC_GS_UNINSTALL_MAX, &T::OnBnClickedUninstall),
                                 msgmap::OnCommand(IDC_GS_REUNINSTALL, &T::OnBnClickedUninstall)}};
    return &map;
}

void CGsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    // Ties m_progress to its control; OnInitDialog and the later handlers work through it.
    DDX_Control(pDX, IDC_GS_PROGRESS, m_progress);
}

BOOL CGsDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    m_progress.SetRange(0, 100);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"gsdialog", 0);
    SkinAndPlaceControls(m_hWnd, kControls);
    GsShowControls(m_hWnd,
                   {IDC_GS_PROGRESS, IDC_GS_CANCEL, IDC_GS_REINSTALL, IDC_GS_OK, IDC_GS_UNINSTALL_MIN,
                    IDC_GS_UNINSTALL_MAX, IDC_GS_REUNINSTALL},
                   false);
    // Install starts out disabled, and OnGsStart does not enable it either.
    GsEnableControls(m_hWnd, {IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX}, false);
    GsEnableControls(m_hWnd, {IDC_GS_UNINSTALL_MIN, IDC_GS_UNINSTALL_MAX}, true);
    // Posted rather than sent, so OnGsStart runs after this method has returned.
    PostMessage(UM_GS_START);
    // Makes the shadow's ParentWindowProc redraw, now that the skin has been applied.
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

void CGsDlg::SetPhase(int phase, int variant) { GsSetPhase(m_hWnd, phase, variant); }

LRESULT CGsDlg::OnGsStart(WPARAM, LPARAM) {
    const _tagPhoneInfo phone = CopyPhoneInfo();
    // With root "0" the install and uninstall buttons are disabled here and item 12 is shown.
    if (phone.root == "0") {
        GsEnableControls(m_hWnd, {IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX, IDC_GS_UNINSTALL_MIN, IDC_GS_UNINSTALL_MAX},
                         false);
        GsShowItems(m_hWnd, 12, 12, true);
    }
    // An installed package changes the install caption to reinstall and brings up the uninstall
    // buttons.
    const bool installed = phone.google == "1";
    for (int id : {IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX}) ::SetDlgItemTextW(m_hWnd, id, installed ? L"重新安装" : L"安装");
    GsShowControls(m_hWnd, {IDC_GS_UNINSTALL_MIN, IDC_GS_UNINSTALL_MAX}, installed);
    StartDetachedThread(GsInfoThreadProc, m_hWnd);
    return 0;
}

void CGsDlg::OnBnClickedInstallMin() {
    // Stored before SetPhase starts the download thread, so the choice is in place by then.
    g_nGsPackageType = 0;
    SetPhase(2, 1);
}

void CGsDlg::OnBnClickedInstallMax() {
    g_nGsPackageType = 1;
    SetPhase(2, 2);
}

void CGsDlg::OnBnClickedReinstall() {
    // OnGsDownloadProgress disables cancel when installing begins; without this line it would
    // still be disabled during a retry after a failed installation.
    GsEnableControls(m_hWnd, {IDC_GS_CANCEL}, true);
    // Type 0 goes with variant 1 and type 1 with variant 2, as in the two install handlers.
    SetPhase(2, g_nGsPackageType == 0 ? 1 : 2);
}

LRESULT CGsDlg::OnGsDownloadProgress(WPARAM, LPARAM) {
    GsDownloadStatus status;
    {
        std::lock_guard<std::mutex> hold(g_lockGsDownloadStatus);
        // Copied so that the lock is free again below: GsReleaseDownloadTask takes the same mutex,
        // and holding it here would deadlock.
        status = *g_pGsDownloadStatus;
    }
    // A report queued before the task was released has nothing left to do.
    if (!status.engineTask) return 0;
    // The download fills the first 70 of the bar's 100 steps: 50 percent puts it at 35. The rest
    // is left for the installation.
    m_progress.SetPos(status.percent * 7 / 10);
    GsSetValue(m_hWnd, L"state", GsDownloadStateText(status.doneText, status.totalText, status.percent));
    // The outcome is recognised by a phrase within stateText, so the code that writes the state
    // must keep to these exact words.
    if (status.stateText.find(L"下载失败") != std::wstring::npos) {
        GsReleaseDownloadTask();
        GsFinish(m_hWnd, false, L"下载失败！", L"网络异常，请检查网络后重试");
    } else if (status.stateText.find(L"下载完成") != std::wstring::npos) {
        // Clears engineTask, so reports still in the queue return early and the install thread is
        // not started again for this task.
        GsReleaseDownloadTask();
        GsSetValue(m_hWnd, L"state", kInstalling);
        // Cancel can only stop a download, and that is over by now.
        GsEnableControls(m_hWnd, {IDC_GS_CANCEL}, false);
        GsShowItems(m_hWnd, 25, 25, true);
        StartDetachedThread(GsInstallThreadProc, m_hWnd);
    }
    return 0;
}

void CGsDlg::OnBnClickedUninstall() {
    GsUninstallDlg confirm(this);
    if (confirm.DoModal() == IDCANCEL) return;
    // Every action button is hidden before the thread starts, so neither a second removal nor an
    // installation can be started meanwhile.
    GsShowControls(m_hWnd,
                   {IDC_GS_CANCEL, IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX, IDC_GS_REINSTALL, IDC_GS_OK,
                    IDC_GS_UNINSTALL_MIN, IDC_GS_UNINSTALL_MAX, IDC_GS_REUNINSTALL},
                   false);
    GsShowControls(m_hWnd, {IDC_GS_PROGRESS}, true);
    GsShowItems(m_hWnd, 11, 12, false);
    GsShowItems(m_hWnd, 22, 25, false);
    GsShowItems(m_hWnd, 31, 33, false);
    GsShowItems(m_hWnd, 21, 21, true);
    GsShowItems(m_hWnd, 24, 24, true);
    GsSetValue(m_hWnd, L"state", L"正在卸载，请耐心等待...");
    GsShowItems(m_hWnd, 25, 25, true);
    // A fixed mark that shows activity, not a measured share.
    m_progress.SetPos(30);
    StartDetachedThread(GsUninstallThreadProc, m_hWnd);
}

void CGsDlg::OnBnClickedOk() {
    // Success ends with a reboot request to the phone's agent, sent by way of the main window; the
    // dialog then closes whether or not the request could be posted.
    GsPostAgentLine(AgentRequestLine(AgentEvent::kReboot, "0"));
    PostMessage(WM_CLOSE);
}

void CGsDlg::OnBnClickedCancel() {
    // Ends the download before the window goes; without a task the call does nothing.
    GsReleaseDownloadTask();
    PostMessage(WM_CLOSE);
}

void CGsDlg::OnBnClickedClose() {
    // Closing the dialog during a download abandons it, just as cancel does.
    GsReleaseDownloadTask();
    OnCancel();
}

// --- GsUninstallDlg -------------------------------------------------------------------

GsUninstallDlg::GsUninstallDlg(CWnd* parent) : CDialogEx(IDD_GS_UNINSTALL, parent) {}

BOOL GsUninstallDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"gsuninstalldialog", 0);
    SkinAndPlaceControls(m_hWnd, kUninstallControls);
    // Gives the confirmation's shadow a redraw after skinning, as in CGsDlg.
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

// --- The page command ---------------------------------------------------------------

LRESULT CQelPhoneManagerDlg::OnShowGoogleServices(WPARAM, LPARAM) {
    // The dialog and its m_shadow stay on the stack for the whole modal run, so the pointer in
    // g_mapShadows remains valid while the window exists.
    CGsDlg dialog;
    dialog.DoModal();
    return 1;
}
