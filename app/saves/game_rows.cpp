/*
 * Fills and maintains the game list, and holds its filling back until the main window knows the
 * phone's apps. InstalledGamesWait runs a polling thread that posts the ready message; the dialog
 * answers by calling FillGameRows and then ShowGameRows. Rows own heap copies of the app records,
 * so the dialog must pass its insert and delete notifications on to GameRowInserted and
 * GameRowDeleted.
 */
#include "saves/game_rows.h"

#include "device/phone_link_state.h"
#include "main/GlobalRecords.h"
#include "main/resource.h"
#include "dskinlite.h"

#include <commctrl.h>
#include <process.h>

#include <mutex>
#include <vector>

namespace {

const int kWideColumn = 426, kNarrowColumn = 408;
const DWORD kPollMs = 1000;

struct WaitJob {
    HWND dialog;
    HWND main;  // the window that opened the dialog
    // Borrowed from InstalledGamesWait, which closes it only after the thread has ended.
    HANDLE stop;
    UINT readyMessage;
};

// The apps are listed once the apps tab's refresh button is enabled and
// the list holds some.
bool InstalledAppsListed(HWND main) {
    const HWND refresh = ::GetDlgItem(main, IDC_BTN_REFRESH_APPS);
    if (!refresh || !::IsWindowEnabled(refresh)) return false;
    std::lock_guard<std::mutex> hold(g_lockApps);
    return !g_vecApps.empty();
}

unsigned __stdcall InstalledGamesWaitProc(void* param) {
    const WaitJob job = *static_cast<WaitJob*>(param);
    delete static_cast<WaitJob*>(param);
    // The stop event doubles as the pause between polls: a stop ends the wait at once instead of
    // after up to a second, and then no message is posted.
    while (!InstalledAppsListed(job.main))
        if (WaitForSingleObject(job.stop, kPollMs) == WAIT_OBJECT_0) return 0;
    ::PostMessageW(job.dialog, job.readyMessage, 0, 0);
    return 0;
}

void Show(HWND dialog, int id, bool shown) {
    if (HWND control = ::GetDlgItem(dialog, id)) ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

void AddGameColumn(CListCtrl& list) { list.InsertColumn(0, L"", LVCFMT_LEFT, kWideColumn); }

void FillGameRows(CListCtrl& list) {
    list.DeleteAllItems();
    std::vector<_tagTaskInfo> apps;
    {
        // Copied under the lock, so the list and skin calls below run without holding up other
        // users of g_vecApps.
        std::lock_guard<std::mutex> hold(g_lockApps);
        apps = g_vecApps;
    }
    for (_tagTaskInfo& app : apps) {
        if (app.state.Find(L"卸载完成") >= 0) continue;
        app.selected = 0;
        const int row = list.InsertItem(list.GetItemCount(), L"");
        if (row < 0) continue;
        // The row owns this copy; GameRowDeleted frees it.
        list.SetItemData(row, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo(app)));
        dsSetDrawItemValueEx(list.m_hWnd, row, 0, L"appico", app.iconPath.IsEmpty() ? L"list_ico" : app.iconPath.GetString(),
                             0);
        dsSetDrawItemValueEx(list.m_hWnd, row, 0, L"fileName", app.name, 1);
    }
}

_tagTaskInfo* GameRow(const CListCtrl& list, int row) {
    return row >= 0 ? reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row)) : nullptr;
}

// The kit repaints the list on its change of visibility.
void ShowGameRows(HWND dialog, int listId, int loadingId) {
    Show(dialog, loadingId, false);
    Show(dialog, listId, true);
    Show(dialog, listId, false);
    Show(dialog, listId, true);
}

void GameRowInserted(CListCtrl& list) {
    if (list.GetItemCount() > 5) list.SetColumnWidth(0, kNarrowColumn);
}

void GameRowDeleted(CListCtrl& list, const NMHDR* notify) {
    delete reinterpret_cast<_tagTaskInfo*>(reinterpret_cast<const NMLISTVIEW*>(notify)->lParam);
    // The notification comes while the row is still counted, so fewer than 7 means at most 5
    // remain, matching the limit on insertion.
    if (list.GetItemCount() < 7) list.SetColumnWidth(0, kWideColumn);
}

void InstalledGamesWait::Start(HWND dialog, int listId, int loadingId, UINT readyMessage) {
    // The handle is kept after the thread ends, so a new wait can begin only after Stop.
    if (m_thread) return;
    Show(dialog, listId, false);
    Show(dialog, loadingId, true);
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* job = new WaitJob{dialog, ::GetWindow(dialog, GW_OWNER), m_stop, readyMessage};
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, InstalledGamesWaitProc, job, 0, nullptr));
    // The thread frees the job itself; only when it never started is that left to this line.
    if (!m_thread) delete job;
}

void InstalledGamesWait::Stop() {
    if (m_stop) SetEvent(m_stop);
    if (m_thread) {
        // The thread only posts to the dialog, so the dialog's own thread can wait here. The
        // caller must not hold g_lockApps, which the thread takes. The handles are cleared
        // afterwards, so the destructor may call Stop again.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    if (m_stop) CloseHandle(m_stop);
    m_stop = nullptr;
}
