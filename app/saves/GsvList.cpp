/*
 * Carries one modal dialog from waiting for the phone's apps, through ticking games, to the
 * progress and result of a backup. OnInitDialog posts the start message, the wait answers with
 * kAppsReady, and FillList then makes the rows, each of whose records holds its own tick. OnBackup
 * copies the ticked records to g_vecBackupPicks and notifies the parent window; from there the
 * item-done and all-done messages move the page on. Counters and picks are process-wide and belong
 * together: the percentage is right only because OnBackup resets both.
 */
#include "saves/GsvList.h"

#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "saves/backup_texts.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "device/phone_link_state.h"
#include "main/resource.h"

#include <commctrl.h>

// Changed only in this dialog's message handlers, which run on the thread that owns the window, so
// the tally needs no lock even though the results originate on a backup thread.
BackupCounters g_BackupCounters;

namespace {

// The wait tells the dialog that the apps are listed.
const UINT kAppsReady = WM_APP + 1;

}  // namespace

void CGsvList::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GSV_LIST, m_list);
    DDX_Control(pDX, IDC_GSV_PROGRESS, m_progress);
}

BOOL CGsvList::OnInitDialog() {
    CDialogEx::OnInitDialog();
    ::SetWindowTextW(m_hWnd, kSaveListTitle);
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"gsvlistdialog", 0);
    // The backup and finish buttons share one rectangle (330, 386), so at most one of them may be
    // visible; ShowMode keeps to that.
    const SkinnedControlPlace controls[] = {
        {IDC_GSV_LIST, DS_KIND_LIST, L"list_gsv", 1, 40, 426, 336},
        {IDCANCEL, DS_KIND_BUTTON, L"btn_close", 396, 6, 24, 24},
        {IDC_GSV_BACKUP, DS_KIND_BUTTON, L"btn_gsvlist_backup", 330, 386, 79, 27},
        {IDC_GSV_FINISH, DS_KIND_BUTTON, L"btn_gsvlist_finish", 330, 386, 79, 27},
        {IDC_GSV_VIEW_SAVES, DS_KIND_BUTTON, L"btn_gsvlist_path", 30, 386, 79, 27},
        {IDC_GSV_LOADING, DS_KIND_ANIMATION, L"refresh_gif", 170, 150, 86, 86},
        {IDC_GSV_PROGRESS, DS_KIND_PROGRESS, L"progress", 30, 130, 370, 6}};
    SkinAndPlaceControls(m_hWnd, controls);
    AddGameColumn(m_list);
    for (int hidden : {IDC_GSV_LOADING, IDC_GSV_PROGRESS, IDC_GSV_FINISH, IDC_GSV_VIEW_SAVES}) ShowControl(hidden, false);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GSV_BACKUP), FALSE);
    // Posted rather than called, so the wait for the apps begins after OnInitDialog has returned.
    PostMessage(UM_GSVLIST_START, 0, 0);
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

const MessageMap* CGsvList::GetMessageMap() const {
    using T = CGsvList;
    // Built on the first call and shared by later dialogs. The finish button is routed to
    // OnCancel, so leaving by it also stops the wait thread.
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnMessage(UM_GSVLIST_START, &T::OnStart),
                                 msgmap::OnMessage(kAppsReady, &T::OnAppsReady),
                                 msgmap::OnMessage(UM_BACKUP_ITEM_DONE, &T::OnBackupItemDone),
                                 msgmap::OnMessage(UM_BACKUP_ALL_DONE, &T::OnBackupAllDone),
                                 msgmap::OnCommand(IDC_GSV_BACKUP, &T::OnBackup),
                                 msgmap::OnCommand(IDC_GSV_FINISH, &T::OnCancel),
                                 msgmap::OnCommand(IDC_GSV_VIEW_SAVES, &T::OnViewSaves),
                                 msgmap::OnNotify(LVN_INSERTITEM, IDC_GSV_LIST, &T::OnItemInserted),
                                 msgmap::OnNotify(LVN_DELETEITEM, IDC_GSV_LIST, &T::OnItemDeleted)}};
    return &map;
}

LRESULT CGsvList::OnStart(WPARAM, LPARAM) {
    m_fill.Start(m_hWnd, IDC_GSV_LIST, IDC_GSV_LOADING, kAppsReady);
    return 0;
}

LRESULT CGsvList::OnAppsReady(WPARAM, LPARAM) {
    // The rows are filled while the list is still hidden behind the loading animation;
    // ShowGameRows then swaps the two.
    FillList();
    ShowGameRows(m_hWnd, IDC_GSV_LIST, IDC_GSV_LOADING);
    return 0;
}

void CGsvList::FillList() {
    FillGameRows(m_list);
    UpdateSelectionCount();
}

LRESULT CGsvList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The name of the clicked item tells the state before the click: normal_gsv means the row was
    // unticked and becomes ticked, checked_gsv the reverse. lParam is used as a pointer to a wide
    // string, so the sender must pass one valid in this process. The message still goes on to the
    // base class.
    if (message == UM_SKIN_ITEM_CLICK && lParam) {
        const std::wstring item = reinterpret_cast<const wchar_t*>(lParam);
        const int row = static_cast<int>(wParam);
        _tagTaskInfo* record = row >= 0 && row < m_list.GetItemCount() ? GameRow(m_list, row) : nullptr;
        if (record && (item == L"normal_gsv" || item == L"checked_gsv")) {
            const bool check = item == L"normal_gsv";
            record->selected = check ? 1 : 0;
            dsSetDrawItemVisibleEx(m_list.m_hWnd, row, 0, L"checked_gsv", check ? 1 : 0, 0);
            dsSetDrawItemVisibleEx(m_list.m_hWnd, row, 0, L"normal_gsv", check ? 0 : 1, 1);
            UpdateSelectionCount();
        }
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

int CGsvList::SelectedGameCount() const {
    int count = 0;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const _tagTaskInfo* record = GameRow(m_list, row);
        if (record && record->selected) ++count;
    }
    return count;
}

// Run after each change of a tick and after each fill, so the backup button is enabled only while
// at least one row is ticked.
void CGsvList::UpdateSelectionCount() {
    HWND backup = ::GetDlgItem(m_hWnd, IDC_GSV_BACKUP);
    ::EnableWindow(backup, FALSE);
    const int count = SelectedGameCount();
    if (count > 0) ::EnableWindow(backup, TRUE);
    SetItem(L"count", SelectionCountText(count));
}

// The picks are handed over whole before the main window starts the
// thread; this dialog does not touch them again.
void CGsvList::OnBackup() {
    // Cleared before the main window is told, so that the first result of the new backup counts
    // from zero.
    g_BackupCounters = BackupCounters();
    g_vecBackupPicks.clear();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const _tagTaskInfo* record = GameRow(m_list, row);
        // Copied by value: the picks stay valid after the rows, and the records these own, are
        // gone.
        if (record && record->selected) g_vecBackupPicks.push_back(*record);
    }
    // Posted, so this handler does not wait for the main window before it turns to the progress
    // page.
    if (CWnd* main = m_pParentWnd) ::PostMessageW(main->m_hWnd, UM_BACKUP_SELECTED, 0, 0);
    ShowMode(2);
}

void CGsvList::ShowMode(int mode) {
    const int total = static_cast<int>(g_vecBackupPicks.size());
    ShowControl(IDC_GSV_LIST, false);
    ShowControl(IDC_GSV_BACKUP, false);
    ShowControl(IDC_GSV_PROGRESS, mode == 2);
    ShowControl(IDC_GSV_FINISH, mode == 3);
    ShowControl(IDC_GSV_VIEW_SAVES, mode == 3);
    // The skin's item groups are numbered like the modes: mode 2 shows group 2 and hides groups 1
    // and 3.
    for (int group = 1; group <= 3; ++group) dsSetDrawItemVisible(m_hWnd, group, group, group == mode, 0);
    if (mode == 2) {
        m_progress.SetPos(0);
        SetItem(L"state", BackupProgressText(1, total));
    } else if (mode == 3) {
        const BackupSummary summary =
            SummarizeBackup(g_BackupCounters.done, g_BackupCounters.failed, g_BackupCounters.lastError);
        SetItem(L"img", summary.image);
        SetItem(L"result", summary.result);
        SetItem(L"error", summary.error);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// With 3 picks, one done and one failed, finished is 2, the bar stands at 66 and the text names
// game 3 of 3. After the last game the text is left alone, since finished + 1 would read 4 of 3.
// An empty pick list gives 0 instead of a division by zero.
LRESULT CGsvList::OnBackupItemDone(WPARAM, LPARAM code) {
    BackupCounters& tally = g_BackupCounters;
    if (code == kBackupDone) {
        ++tally.done;
    } else {
        ++tally.failed;
        tally.lastError = static_cast<int>(code);
    }
    const int total = static_cast<int>(g_vecBackupPicks.size());
    const int finished = tally.done + tally.failed;
    const int percent = total > 0 ? finished * 100 / total : 0;
    m_progress.SetPos(percent);
    if (percent < 100) SetItem(L"state", BackupProgressText(finished + 1, total));
    return 0;
}

LRESULT CGsvList::OnBackupAllDone(WPARAM, LPARAM) {
    ShowMode(3);
    return 0;
}

void CGsvList::OnViewSaves() {
    // Both flags are set before OnAppsTab runs; OnMySavesTab reads g_bShowNetSaves == 0 as the
    // local list. The static_cast checks nothing, so the parent has to be the main dialog.
    g_bShowMySaves = 1;
    g_bShowNetSaves = 0;
    if (auto* main = static_cast<CQelPhoneManagerDlg*>(m_pParentWnd)) main->OnAppsTab();
    OnCancel();
}

void CGsvList::OnCancel() {
    // Stop returns only when the wait thread has ended, so it must come before the close:
    // afterwards nothing posts kAppsReady to a window that is going away.
    m_fill.Stop();
    CDialogEx::OnCancel();
}

void CGsvList::OnItemInserted(NMHDR*, LRESULT* result) {
    GameRowInserted(m_list);
    *result = 0;
}

void CGsvList::OnItemDeleted(NMHDR* notify, LRESULT* result) {
    GameRowDeleted(m_list, notify);
    *result = 0;
}

void CGsvList::ShowControl(int id, bool show) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void CGsvList::SetItem(const wchar_t* item, const std::wstring& value) {
    dsSetDrawItemValue(m_hWnd, item, value.c_str(), 1);
}
