// The uninstall queue of the installed-apps list: the rows' state texts are
// the queue, timer 3 starts one app at a time, a worker thread runs adb.

#include <list>
#include <memory>
#include <string>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "apps/UninstallDlg.h"
#include "main/UserMessages.h"
#include "helper/detached_thread.h"
#include "adb/adb_commands.h"
#include "device/phone_link_state.h"

namespace {

_tagTaskInfo* AppRowAt(CListCtrl& list, int row) {
    return row >= 0 && row < list.GetItemCount() ? reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row)) : nullptr;
}

void SetEntriesState(const CString& packageName, const wchar_t* state) {
    std::lock_guard<std::mutex> hold(g_lockApps);
    for (_tagTaskInfo& app : g_vecApps) {
        if (app.packageName == packageName) app.state = state;
    }
}

// Only one uninstall runs at a time, so its thread finds the window here.
HWND g_uninstallNotify = nullptr;

// Each uninstall thread works on a copy of its row's record, kept here until
// its done message was handled: the row itself may be deleted meanwhile by a
// refill or a sort, and the next uninstall may start before that message.
std::list<std::unique_ptr<_tagTaskInfo>> g_uninstallRecords;

void ReleaseUninstallRecord(const wchar_t* packageText) {
    g_uninstallRecords.remove_if([packageText](const std::unique_ptr<_tagTaskInfo>& record) {
        return record->packageName.GetString() == packageText;
    });
}

}  // namespace

// Moves a row from one queue state to the other, with the entries of its
// package; rows in any other state are left alone.
static void MoveAppRow(CQelPhoneManagerDlg& dialog, CListCtrl& list, int row, const wchar_t* from, const wchar_t* to) {
    _tagTaskInfo* record = AppRowAt(list, row);
    if (!record || record->state.Find(from) < 0) return;
    record->state = to;
    dialog.RedrawAppRow(row);
    if (!record->packageName.IsEmpty()) SetEntriesState(record->packageName, to);
}

void CQelPhoneManagerDlg::QueueAppUninstall(int row) {
    _tagTaskInfo* record = AppRowAt(m_appList, row);
    // A failed uninstall may be tried again like an app never queued.
    if (record && record->state.Find(L"卸载失败") >= 0) record->state = L"可以卸载";
    MoveAppRow(*this, m_appList, row, L"可以卸载", L"等待卸载");
}

void CQelPhoneManagerDlg::CancelAppUninstall(int row) { MoveAppRow(*this, m_appList, row, L"等待卸载", L"可以卸载"); }

int CQelPhoneManagerDlg::StartAppUninstall(_tagTaskInfo* record) {
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        _tagTaskInfo* rowRecord = AppRowAt(m_appList, row);
        if (!rowRecord || rowRecord->taskId != record->taskId) continue;
        rowRecord->state = L"正在卸载";
        RedrawAppRow(row);
    }
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        for (_tagTaskInfo& app : g_vecApps) {
            if (app.taskId == record->taskId) app.state = L"正在卸载";
        }
    }
    g_uninstallNotify = m_hWnd;
    g_uninstallRecords.push_back(std::make_unique<_tagTaskInfo>(*record));
    record = g_uninstallRecords.back().get();
    if (!StartDetachedThread(UninstallThreadProc, record)) {
        g_bUninstallBusy = 0;
        ::PostMessage(m_hWnd, UM_UNINSTALL_DONE, reinterpret_cast<WPARAM>(record->packageName.GetString()), 1);
    }
    return 1;
}

// lParam of the done message is 1 when adb did not report the package as
// removed: the row then stays, marked as failed, with its data folders.
unsigned __stdcall UninstallThreadProc(void* argument) {
    auto* record = static_cast<_tagTaskInfo*>(argument);
    CCommonHelper helper;
    const std::string packageName = helper.WideToMulti(static_cast<const wchar_t*>(record->packageName));
    const std::string dataPaths = helper.WideToMulti(static_cast<const wchar_t*>(record->dataPaths));
    const bool removed = AdbUninstallPackage(packageName.c_str(), dataPaths.c_str());
    g_bUninstallBusy = 0;
    if (g_uninstallNotify) {
        ::PostMessage(g_uninstallNotify, UM_UNINSTALL_DONE, reinterpret_cast<WPARAM>(record->packageName.GetString()),
                      removed ? 0 : 1);
    }
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnUninstallDone(WPARAM wParam, LPARAM lParam) {
    if (!wParam) return 0;
    const CString packageName(reinterpret_cast<const wchar_t*>(wParam));
    ReleaseUninstallRecord(reinterpret_cast<const wchar_t*>(wParam));
    const bool failed = lParam != 0;
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        _tagTaskInfo* record = AppRowAt(m_appList, row);
        if (!record || record->packageName != packageName) continue;
        if (failed) {
            record->state = L"卸载失败";
            RedrawAppRow(row);
        } else {
            m_appList.DeleteItem(row);
        }
        break;
    }
    SetEntriesState(packageName, failed ? L"卸载失败" : L"卸载完成");
    return 0;
}

void CQelPhoneManagerDlg::OnUninstallSelected() {
    g_nUninstallSelectedCount = 0;
    g_strUninstallNote = L"";
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        const _tagTaskInfo* record = AppRowAt(m_appList, row);
        if (!record || record->selected != 1) continue;
        ++g_nUninstallSelectedCount;
        if (!record->dataPaths.IsEmpty()) g_strUninstallNote = L"package";
    }
    if (g_nUninstallSelectedCount == 0) return;
    g_bUninstallOneApp = 0;
    CUninstallDlg confirm;
    if (confirm.DoModal() != IDOK) return;
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        const _tagTaskInfo* record = AppRowAt(m_appList, row);
        if (record && record->selected == 1) QueueAppUninstall(row);
    }
}
