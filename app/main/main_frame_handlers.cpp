// The main window's own handlers: close, menu, minimise, moving, painting and
// the docking of the task pane.
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"

#include "helper/CommonHelper.h"
#include "main/main_layout.h"
#include "tasks/row_deletes.h"

#include <shellapi.h>

namespace {

CCommonHelper helper;

// The root tool beside the program; a separate program this system does not
// contain.
const wchar_t* const kRootToolFile = L"QelRoot.exe";

}  // namespace

// Worker threads are neither told nor waited for: the process ends soon
// after the dialog.
void CQelPhoneManagerDlg::OnExit() {
    helper.KillProcessByName(L"qel_adb.exe");
    if (m_listDlg->m_listDownload.m_hWnd) {
        const int rows = m_listDlg->m_listDownload.GetItemCount();
        for (int row = 0; row < rows; ++row) {
            const auto* task = reinterpret_cast<const _tagTaskInfo*>(m_listDlg->m_listDownload.GetItemData(row));
            if (!task) continue;
            const std::wstring folder = UnpackFolderOfRow(*task);
            if (!folder.empty()) CQelListDlg::DeleteFolderTree(folder);
        }
    }
    EndDialog(IDCANCEL);
}

void CQelPhoneManagerDlg::OnMenuButton() {
    RECT r;
    GetDlgItem(IDC_BTN_MENU)->GetWindowRect(&r);
    if (CMenu* set = m_menu.GetSubMenu(0)) set->TrackPopupMenu(TPM_RIGHTBUTTON, r.left - 22, r.bottom, this);
}

void CQelPhoneManagerDlg::OnMinimizeButton() { ShowWindow(SW_MINIMIZE); }

// The task pane stays docked beside the window, shown or hidden.
void CQelPhoneManagerDlg::OnMove(int, int) {
    Default();
    DockTaskPane();
}

void CQelPhoneManagerDlg::DockTaskPane() {
    if (!m_listDlg->m_hWnd) return;
    RECT origin{0, 0, 0, 0};
    ClientToScreen(&origin);
    m_listDlg->MoveWindow(origin.left + kTaskPaneDock.left, origin.top + kTaskPaneDock.top, kTaskPaneDock.right,
                         kTaskPaneDock.bottom, TRUE);
}

LRESULT CQelPhoneManagerDlg::OnClickHideTaskPane(WPARAM, LPARAM) {
    if (m_listDlg->m_hWnd) {
        m_listDlg->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_BTN_TASK)->EnableWindow(TRUE);
        GetDlgItem(IDC_BTN_TASK_DOWN)->EnableWindow(TRUE);
    }
    return Default();
}

void CQelPhoneManagerDlg::OnSysCommand(UINT id, LPARAM) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
        OnAbout();
    else
        Default();
}

void CQelPhoneManagerDlg::OnPaint() {
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
    RECT r;
    GetClientRect(&r);
    const int x = (r.right - r.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (r.bottom - r.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CQelPhoneManagerDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CQelPhoneManagerDlg::OnDestroy() { Default(); }

LRESULT CQelPhoneManagerDlg::OnShowStore(WPARAM, LPARAM) {
    OnStoreTab();
    return 0;
}

// Started by its full path, so no program of that name elsewhere on the
// search path runs in its place; when it is not there the user learns so.
void CQelPhoneManagerDlg::OnRootTool() {
    const std::wstring tool = helper.GetAppDir() + L"\\" + kRootToolFile;
    if (!helper.FileExists(tool.c_str())) {
        ::MessageBoxW(m_hWnd, L"Root工具不存在,请重新安装本程序!", kMainWindowTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    ShellExecuteW(m_hWnd, L"open", tool.c_str(), nullptr, nullptr, SW_SHOW);
}
