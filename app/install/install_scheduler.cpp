// The main window's timers that move task rows through the install queue
// and animate the busy ones; all on the user-interface thread.
#include <cwchar>
#include <string>

#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "main/UserMessages.h"
#include "dskinlite.h"
#include "install/install_rules.h"
#include "install/install_worker.h"
#include "install/package_import.h"

namespace {

// The item data of a row is the pointer to its record. It can be null, so callers test it before
// use.
_tagTaskInfo* RowAt(CListCtrl& list, int row) { return reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row)); }

std::wstring StateOf(const _tagTaskInfo& task) { return static_cast<const wchar_t*>(task.state); }

bool Has(const _tagTaskInfo& task, const wchar_t* word) { return task.state.Find(word) >= 0; }

// Swaps the still background for the animated one, then sets the progress bar to 0 and blanks its
// text. The frame is an image name that the caller has built.
void ShowBusy(HWND list, int row, const wchar_t* frame) {
    dsSetDrawItemVisibleEx(list, row, 0, L"install_bk_do", 1, 0);
    dsSetDrawItemVisibleEx(list, row, 0, L"install_bk", 0, 0);
    dsSetDrawItemValueEx(list, row, 0, L"install_bk_do", frame, 1);
    dsSetProgressItemPos(list, row, 0, 0);
    dsSetDrawItemValueEx(list, row, 0, L"pos", L" ", 1);
}

// Shared by the install, queue and uninstall images, so all busy rows animate in step.
int g_animationFrame = 1;

}  // namespace

void CQelPhoneManagerDlg::OnTimer(UINT_PTR timerId) {
    CListCtrl& list = m_listDlg->m_listDownload;
    // The worker's id is tested besides the two busy flags, because StartInstallWorker refuses a
    // row while an id is still held.
    if (timerId == 1 && g_bPhoneConnected == 1 && !g_bInstallBusy && !g_bUninstallBusy && !InstallWorkerTaskId()) {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            _tagTaskInfo* task = RowAt(list, row);
            // The flags are tested again for each row: a successful start leaves the flag set and
            // later rows are passed over, while a failed start clears it and the next queued row
            // gets its try in the same tick.
            if (!task || !IsQueuedForInstall(StateOf(*task)) || g_bInstallBusy || g_bUninstallBusy) continue;
            g_bInstallBusy = 1;
            if (!StartInstallWorker(task)) g_bInstallBusy = 0;
        }
    } else if (timerId == 3 && g_bPhoneConnected == 1 && !g_bInstallBusy && !g_bUninstallBusy &&
               !InstallWorkerTaskId()) {
        // The apps list's row order is the uninstall queue.
        for (int row = 0; row < m_appList.GetItemCount(); ++row) {
            _tagTaskInfo* app = RowAt(m_appList, row);
            if (!app || !Has(*app, L"等待卸载")) continue;
            g_bUninstallBusy = 1;
            StartAppUninstall(app);
            // One uninstall per tick; the other waiting rows keep their state and are found again
            // by a later tick.
            break;
        }
    } else if (timerId == 2) {
        for (int row = 0; row < list.GetItemCount(); ++row) {
            _tagTaskInfo* task = RowAt(list, row);
            if (!task) continue;
            // A package another program asked for waits for the user's start.
            const int autoInstall = AwaitsImportConfirmation(task->taskId) ? 0 : g_bAutoInstall;
            // Passing 0 only stops the promotion to the queue. The row still changes to "请连接设备"
            // when the phone goes and back to "等待安装" when it returns.
            const std::wstring next = PromotedState(StateOf(*task), autoInstall, g_bPhoneConnected);
            if (next.empty()) continue;
            task->state = next.c_str();
            m_listDlg->RedrawTaskRow(row);
        }
        PostMessage(UM_TASK_COUNTS, 0, 0);
    } else if (timerId == 4) {
        wchar_t installing[32], queued[32], uninstalling[32];
        swprintf(installing, 32, L"install_do%d", g_animationFrame);
        swprintf(queued, 32, L"noinstall_do%d", g_animationFrame);
        swprintf(uninstalling, 32, L"uninstall_do%d", g_animationFrame);
        for (int row = 0; row < m_appList.GetItemCount(); ++row) {
            _tagTaskInfo* app = RowAt(m_appList, row);
            if (app && Has(*app, L"正在卸载")) dsSetDrawItemValueEx(m_appList.m_hWnd, row, 0, L"uninstall_do", uninstalling, 1);
        }
        const HWND handle = list.m_hWnd;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            _tagTaskInfo* task = RowAt(list, row);
            if (!task) continue;
            // The first match decides, so the order counts. "安装失败：…" and "请连接设备" fall to the third
            // branch, which hides both backgrounds; a plain "等待安装" reaches the last one and shows
            // the still background.
            if (Has(*task, L"正在安装") || Has(*task, L"正在检测") || Has(*task, L"正在解压")) {
                ShowBusy(handle, row, installing);
            } else if (Has(*task, L"准备安装")) {
                ShowBusy(handle, row, queued);
            } else if (Has(*task, L"连接设备") || Has(*task, L"失败")) {
                dsSetDrawItemVisibleEx(handle, row, 0, L"install_bk_do", 0, 0);
                dsSetDrawItemVisibleEx(handle, row, 0, L"install_bk", 0, 0);
                dsSetProgressItemPos(handle, row, 0, 0);
                dsSetDrawItemValueEx(handle, row, 0, L"pos", L" ", 1);
            } else {
                dsSetDrawItemVisibleEx(handle, row, 0, L"install_bk_do", 0, 0);
                dsSetDrawItemVisibleEx(handle, row, 0, L"install_bk", 1, 0);
            }
        }
        // The frames run 1, 2, 3, 4 and then 1 again, matching the numbers at the end of the image
        // names.
        g_animationFrame = g_animationFrame >= 4 ? 1 : g_animationFrame + 1;
    }
    Default();
}

LRESULT CQelPhoneManagerDlg::OnAutoInstallChanged(WPARAM, LPARAM) {
    CListCtrl& list = m_listDlg->m_listDownload;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        _tagTaskInfo* task = RowAt(list, row);
        if (!task) continue;
        // Only rows still queued are taken back; a "正在安装" row does not hold the words searched for
        // and goes on. When auto-install was switched on, nothing changes here and timer 2 does
        // the queueing.
        const std::wstring back = WithdrawnState(StateOf(*task), g_bAutoInstall);
        if (!back.empty()) task->state = back.c_str();
        m_listDlg->RedrawTaskRow(row);
    }
    return 0;
}
