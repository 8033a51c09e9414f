// The apps tab: list 1019 shows the phone's installed apps from g_vecApps,
// each row owning a copy of its entry; ticks, sorting, refresh and the
// loading picture. All on the user-interface thread.
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "pages/HomeChildDlg.h"
#include "apps/app_list_order.h"
#include "dskinlite.h"
#include "device/phone_link_state.h"

#include <commctrl.h>

#include <vector>

namespace {

// An empty list refreshes itself once per run.
bool g_appListRefreshedOnce = false;

// A sort command left out of this array would keep its tick when another order is chosen.
const int kSortCommands[] = {ID_SORT_BY_TYPE, ID_SORT_BY_NAME, ID_SORT_BY_SIZE, ID_SORT_BY_INSTALL_TIME};

// The pointer is the heap copy that AddAppRow stored. The row number is not checked here, so
// callers must stay below GetItemCount.
_tagTaskInfo* RowRecord(CListCtrl& list, int row) {
    return reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
}

void ShowControl(HWND dialog, int id, bool visible) {
    if (HWND control = ::GetDlgItem(dialog, id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void EnableControl(HWND dialog, int id, bool enable) {
    if (HWND control = ::GetDlgItem(dialog, id)) ::EnableWindow(control, enable);
}

void ShowItem(HWND list, int row, const wchar_t* item, bool visible) {
    dsSetDrawItemVisibleEx(list, row, 0, item, visible ? 1 : 0, 0);
}

// Visibility of the uninstall items for a state, in the order of kUninstallItems.
const wchar_t* const kUninstallItems[] = {L"uninstall_wait", L"uninstall_do", L"uninstall", L"uninstall_no",
                                          L"uninstall_no_dis"};
// visible[i] belongs to kUninstallItems[i], so the two must change together. 等待卸载, for example,
// shows items 0 and 3, uninstall_wait and uninstall_no.
struct StateItems {
    const wchar_t* state;
    bool visible[5];
};
const StateItems kStateItems[] = {
    {L"等待卸载", {true, false, false, true, false}},
    {L"可以卸载", {false, false, true, false, false}},
    {L"正在卸载", {false, true, false, false, true}},
    // adb did not remove the app: it may be tried again.
    {L"卸载失败", {false, false, true, false, false}},
};

// An empty state counts as 可以卸载, which must therefore stay at index 1. Otherwise the first entry
// whose text occurs anywhere in the state is taken. A state without an entry, such as 卸载完成, gives
// null.
const StateItems* ItemsForState(const CString& state) {
    if (state.IsEmpty()) return &kStateItems[1];
    for (const StateItems& entry : kStateItems) {
        if (state.Find(entry.state) >= 0) return &entry;
    }
    return nullptr;
}

// Copied under the lock, so the caller can fill the list from a snapshot without holding
// g_lockApps meanwhile.
std::vector<_tagTaskInfo> CopyApps() {
    std::lock_guard<std::mutex> hold(g_lockApps);
    return g_vecApps;
}

}  // namespace

void CQelPhoneManagerDlg::OnAppsTab() {
    const HWND main = m_hWnd;
    for (int tab : {IDC_TAB_HOME, IDC_TAB_STORE, IDC_TAB_SAVES}) CheckDlgButton(tab, BST_UNCHECKED);
    CheckDlgButton(IDC_TAB_APPS, BST_CHECKED);
    for (CExplorer1* browser : {&m_homeBrowser, &m_storeBrowser, &m_savesBrowser}) browser->MoveWindow(0, 0, 0, 0);
    if (m_homeDlg->m_hWnd) m_homeDlg->ShowWindow(SW_HIDE);
    for (CListCtrl* list : {&m_appList, &m_localSaveList, &m_netSaveList}) list->ShowWindow(SW_HIDE);
    for (int id : {1026, 1029, 1092, 1093, 1094, 1095, 1015, 1016, 1017, 1081, 1012, 1013, 1014, 1080, 1006, 1007, 1008})
        ShowControl(main, id, false);
    // Shown for both outcomes below; the branch without a phone hides these four again.
    for (int id : {1050, 1051, 1052, 1053}) ShowControl(main, id, true);
    // With a phone ready, g_bShowMySaves picks the sub-page, and that page's handler takes over
    // from here.
    if (g_bDeviceReady) {
        ShowControl(main, IDC_NO_PHONE, false);
        dsSetDrawItemVisible(main, 1, 1, 1, 1);
        dsSetDrawItemVisible(main, 5, 5, 1, 1);
        ShowControl(main, IDC_SUBTAB_GAMES, true);
        ShowControl(main, IDC_SUBTAB_MY_SAVES, true);
        if (g_bShowMySaves)
            OnMySavesTab();
        else
            OnInstalledGamesTab();
        return;
    }
    for (CListCtrl* list : {&m_netSaveList, &m_localSaveList, &m_appList}) list->ShowWindow(SW_HIDE);
    ShowControl(main, IDC_NO_PHONE, true);
    dsSetDrawItemVisible(main, 1, 1, 0, 1);
    dsSetDrawItemVisible(main, 5, 5, 0, 1);
    for (int id : {1052, 1054, 1050, 1051, 1053, 1066, 1067, 1068, 1069}) ShowControl(main, id, false);
}

// The tick is kept twice: record->selected is what OnUninstallSelected reads, while the two skin
// items only draw it. Both must change together, or the list would show something other than what
// gets uninstalled.
void CQelPhoneManagerDlg::OnCheckAllApps() {
    const bool ticked = IsDlgButtonChecked(IDC_CHECK_ALL_APPS) == BST_CHECKED;
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        if (_tagTaskInfo* record = RowRecord(m_appList, row)) record->selected = ticked ? 1 : 0;
        ShowItem(m_appList.m_hWnd, row, L"checked_uninstall", ticked);
        ShowItem(m_appList.m_hWnd, row, L"normal_uninstall", !ticked);
    }
    m_appList.Invalidate();
    UpdateUninstallButton();
}

// Stops at the first ticked row. An empty list leaves the button disabled, so this has to run
// after each refill as well as after a tick.
void CQelPhoneManagerDlg::UpdateUninstallButton() {
    bool any = false;
    for (int row = 0; row < m_appList.GetItemCount() && !any; ++row) {
        const _tagTaskInfo* record = RowRecord(m_appList, row);
        any = record && record->selected == 1;
    }
    EnableControl(m_hWnd, IDC_BTN_UNINSTALL_CHECKED, any);
}

// Puts the page into its loading state and leaves the work to a thread. OnAppListReady ends the
// animation; the refresh and sort buttons come back there for an empty list, otherwise in
// OnAppRowChanged with the last entry.
void CQelPhoneManagerDlg::OnRefreshApps() {
    if (CMenu* sort = m_menu.GetSubMenu(1)) {
        for (int command : kSortCommands) ::CheckMenuItem(sort->m_hMenu, command, MF_BYCOMMAND | MF_UNCHECKED);
    }
    for (int id : {IDC_BTN_UNINSTALL_CHECKED, IDC_BTN_REFRESH_APPS, IDC_BTN_SORT_APPS}) EnableControl(m_hWnd, id, false);
    m_appList.ShowWindow(SW_HIDE);
    const HWND animation = ::GetDlgItem(m_hWnd, IDC_BUSY_ANIMATION);
    dsResetAnimate(animation);
    ::ShowWindow(animation, SW_SHOW);
    StartDetachedThread(EnsureAgentAppThreadProc, this);
}

void CQelPhoneManagerDlg::OnSortMenu() {
    // Screen coordinates, as TrackPopupMenu expects them; the menu opens at the button's lower
    // left corner.
    RECT r;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_BTN_SORT_APPS), &r);
    if (CMenu* sort = m_menu.GetSubMenu(1)) sort->TrackPopupMenu(TPM_RIGHTBUTTON, r.left, r.bottom, this);
}

// Sorts the entries, shows those not yet uninstalled in the new order and
// marks the command in the menu.
static void SortAppList(CQelPhoneManagerDlg& dialog, AppSortOrder order, int command) {
    std::vector<_tagTaskInfo> apps;
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        // This reorders g_vecApps itself, so an index into it, like the lParam of OnAppRowChanged,
        // may name another app afterwards. The rows are then built from a copy, outside the lock.
        SortInstalledApps(g_vecApps, order);
        apps = g_vecApps;
    }
    dialog.m_appList.DeleteAllItems();
    for (const _tagTaskInfo& app : apps) {
        // OnUninstallDone only marks an uninstalled app's entry and leaves it in g_vecApps, so
        // without this test a sort would bring its row back.
        if (app.state.Find(L"卸载完成") < 0) dialog.AddAppRow(app);
    }
    if (CMenu* sort = dialog.m_menu.GetSubMenu(1)) {
        for (int other : kSortCommands)
            ::CheckMenuItem(sort->m_hMenu, other, MF_BYCOMMAND | (other == command ? MF_CHECKED : MF_UNCHECKED));
    }
    // The rows are new copies whose selected value comes from g_vecApps, not from the deleted
    // rows, so the button is worked out again.
    dialog.UpdateUninstallButton();
}

void CQelPhoneManagerDlg::OnSortByName() { SortAppList(*this, AppSortOrder::Name, ID_SORT_BY_NAME); }
void CQelPhoneManagerDlg::OnSortBySize() { SortAppList(*this, AppSortOrder::Size, ID_SORT_BY_SIZE); }
void CQelPhoneManagerDlg::OnSortByType() { SortAppList(*this, AppSortOrder::Type, ID_SORT_BY_TYPE); }
void CQelPhoneManagerDlg::OnSortByInstallTime() {
    SortAppList(*this, AppSortOrder::InstallTime, ID_SORT_BY_INSTALL_TIME);
}

// The column narrows when a scroll bar appears; the two thresholds differ.
void CQelPhoneManagerDlg::OnAppListItemInserted(NMHDR*, LRESULT* result) {
    if (m_appList.GetItemCount() > 8) m_appList.SetColumnWidth(0, 902);
    *result = 0;
}

// Each row owns the copy of its entry.
void CQelPhoneManagerDlg::OnAppListItemDeleted(NMHDR* notify, LRESULT* result) {
    // DeleteItem and DeleteAllItems both lead here, so this is the one place that frees a row's
    // record. A pointer got from RowRecord is dead once its row is deleted.
    delete reinterpret_cast<_tagTaskInfo*>(reinterpret_cast<NMLISTVIEW*>(notify)->lParam);
    if (m_appList.GetItemCount() < 10) m_appList.SetColumnWidth(0, 920);
    *result = 0;
}

// Taken by value, so the default state can be filled in without touching the caller's entry.
void CQelPhoneManagerDlg::AddAppRow(_tagTaskInfo app) {
    const int row = m_appList.InsertItem(m_appList.GetItemCount(), L"");
    // Nothing has been allocated yet, so a failed insert leaves no record without an owner.
    if (row < 0) return;
    if (app.state.IsEmpty()) app.state = L"可以卸载";
    // From here the row owns the record. RedrawAppRow reads it back through the item data, so it
    // can only come after this.
    m_appList.SetItemData(row, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo(app)));
    RedrawAppRow(row);
}

// Copies the record into the skin's draw items. The list does not follow the record by itself, so
// code that changes a drawn field must call this afterwards. A row out of range is ignored.
void CQelPhoneManagerDlg::RedrawAppRow(int row) {
    const _tagTaskInfo* record = row >= 0 && row < m_appList.GetItemCount() ? RowRecord(m_appList, row) : nullptr;
    if (!record) return;
    const HWND list = m_appList.m_hWnd;
    ShowItem(list, row, L"package", !record->dataPaths.IsEmpty());
    dsSetDrawItemValueEx(list, row, 0, L"appico", record->iconPath.IsEmpty() ? L"list_ico" : record->iconPath.GetString(), 1);
    dsSetDrawItemValueEx(list, row, 0, L"fileName", record->name.GetString(), 1);
    dsSetDrawItemValueEx(list, row, 0, L"size", record->sizeText.GetString(), 1);
    // 可以卸载 is drawn as a blank; other states, 正在卸载 for instance, appear as their own text.
    dsSetDrawItemValueEx(list, row, 0, L"state", record->state.Find(L"可以卸载") >= 0 ? L" " : record->state.GetString(), 1);
    // For a state without an entry the items keep the visibility they had.
    if (const StateItems* items = ItemsForState(record->state)) {
        for (int i = 0; i < 5; ++i) ShowItem(list, row, kUninstallItems[i], items->visible[i]);
    }
}

void CQelPhoneManagerDlg::RequestAppIcons(const std::string&) { SendAgentRequest("getAppIcon"); }

LRESULT CQelPhoneManagerDlg::OnAppListReady(WPARAM, LPARAM) {
    const std::vector<_tagTaskInfo> apps = CopyApps();
    m_appList.DeleteAllItems();
    for (const _tagTaskInfo& app : apps) AddAppRow(app);
    UpdateUninstallButton();
    if (m_appList.GetItemCount() > 0) {
        RequestAppIcons(std::string());
        StartDictionaryLoad();
    } else {
        // The flag is set before the refresh, so a second empty result does not start another one
        // and loop.
        if (!g_appListRefreshedOnce) {
            g_appListRefreshedOnce = true;
            OnRefreshApps();
        }
        // With no entries OnAppRowChanged returns early and would not enable these buttons.
        EnableControl(m_hWnd, IDC_BTN_REFRESH_APPS, true);
        EnableControl(m_hWnd, IDC_BTN_SORT_APPS, true);
    }
    g_bAppListLoading = 0;
    ShowControl(m_hWnd, IDC_BUSY_ANIMATION, false);
    // The result may arrive while another page is open; the list must not appear over it.
    if (IsDlgButtonChecked(IDC_TAB_APPS) == BST_CHECKED && IsDlgButtonChecked(IDC_SUBTAB_GAMES) == BST_CHECKED) {
        m_appList.ShowWindow(SW_SHOW);
        m_appList.ShowWindow(SW_HIDE);
        m_appList.ShowWindow(SW_SHOW);
    }
    return 0;
}

// lParam is an index into g_vecApps, not a row number: the two can differ once rows are deleted.
// The entry is therefore copied out and its row looked up by taskId.
LRESULT CQelPhoneManagerDlg::OnAppRowChanged(WPARAM, LPARAM lParam) {
    _tagTaskInfo entry;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        count = g_vecApps.size();
        // Tested under the same lock as the copy, since the vector may have shrunk after the
        // message was posted. With 5 entries, 0 to 4 pass.
        if (lParam < 0 || static_cast<size_t>(lParam) >= count) return 0;
        entry = g_vecApps[static_cast<size_t>(lParam)];
    }
    for (int row = 0; row < m_appList.GetItemCount(); ++row) {
        _tagTaskInfo* record = RowRecord(m_appList, row);
        if (!record || record->taskId != entry.taskId) continue;
        // Just these two fields are taken over, so the row keeps its own tick and uninstall state.
        record->iconPath = entry.iconPath;
        record->dataPaths = entry.dataPaths;
        RedrawAppRow(row);
    }
    // The last entry marks the end of loading: with 40 entries, lParam 39 enables the buttons,
    // even when no row matched.
    if (static_cast<size_t>(lParam) + 1 == count) {
        EnableControl(m_hWnd, IDC_BTN_REFRESH_APPS, true);
        EnableControl(m_hWnd, IDC_BTN_SORT_APPS, true);
    }
    return 0;
}
