// "我的存档" of the apps tab: the sub-tabs, the list of the save packages
// under QelDownload\gsvfile, and a save's restore and deletion.
#include "saves/local_saves.h"

#include "helper/CommonHelper.h"
#include "QelGpk.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "tasks/package_task_row.h"
#include "adb/adb_texts.h"
#include "dskinlite.h"
#include "saves/gsv_database.h"
#include "main/main_layout.h"
#include "helper/detached_thread.h"
#include "device/phone_link_state.h"
#include "places/folders.h"
#include "places/program_places.h"

#include <commctrl.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace {

const int kSavesX = 100, kSavesY = 90, kSavesWidth = 920, kSavesHeight = 536;
// 18 less than kSavesWidth, which leaves room for the scroll bar.
const int kNarrowColumn = 902;
const int kCheckAllLabelItem = 6;

std::atomic<int> g_nListingsRunning{0};
// A newer listing makes the older thread stop before its next row.
std::atomic<int> g_nListing{0};

// The thread owns the job and its copy of the paths, so the main dialog may clear g_vecLocalSaves
// for a newer listing meanwhile.
struct ListingJob {
    CQelPhoneManagerDlg* main;
    int listing;
    std::vector<std::wstring> paths;
};

void Show(HWND dialog, int id, bool show) {
    if (HWND control = ::GetDlgItem(dialog, id)) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

// The installed games' buttons 1050 to 1053 and the check box's label, an
// item the main window's skin draws.
void ShowAppButtons(HWND dialog, bool show) {
    // Relies on these ids staying consecutive in the resource header; an id placed between them
    // would be shown and hidden as well.
    for (int id = IDC_CHECK_ALL_APPS; id <= IDC_BTN_SORT_APPS; ++id) Show(dialog, id, show);
    dsSetDrawItemVisible(dialog, kCheckAllLabelItem, kCheckAllLabelItem, show ? 1 : 0, 1);
}

void Check(HWND dialog, int id, bool on) { ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

void PlaceList(HWND dialog, int id) {
    if (HWND list = ::GetDlgItem(dialog, id)) {
        ::MoveWindow(list, kSavesX, kSavesY, kSavesWidth, kSavesHeight, TRUE);
        ::ShowWindow(list, SW_SHOW);
    }
}

// "%Y-%m-%d %H:%M:%S" of the file's last write, local time; empty when the
// file is not found.
CString LastWriteText(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return CString();
    FILETIME local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &time))
        return CString();
    wchar_t text[32];
    swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
             time.wMinute, time.wSecond);
    return text;
}

// The row of one save package, or false when it is no save of a game: its
// database cannot be unpacked, or it names no package (or something that
// cannot be one).
bool ReadSaveRow(const std::wstring& gsvPath, const std::wstring& tempFolder, _tagTaskInfo& row) {
    CCommonHelper helper;
    // Two listings can overlap for a while, so each database gets a temporary name of its own,
    // made from a fresh task id and the time.
    const std::wstring name = std::to_wstring(NextTaskId()) + helper.GetTimeText() + L".db";
    auto info = std::make_unique<QelGpkSpace::QelGpkInfoElement>();
    ZeroMemory(info.get(), sizeof *info);
    // The wanted database name is appended to the package path as if the package were a folder.
    // The read below expects the unpacked file under that same name in tempFolder.
    if (!ParseGsvInfo((gsvPath + L"\\" + name).c_str(), info.get())) return false;
    appInfostr record;
    // The record is local, so this thread neither touches g_CurPackage nor needs its lock.
    ReadGsvRecord(helper.WideToMulti(tempFolder + name), gsvPath, record);
    if (!qel_phone_link::IsPackageName(std::wstring(record.packageName.GetString()))) return false;
    row = WaitingPackageRow(record, L"gsv", gsvPath);
    row.sizeText = record.saveSizeText;
    row.date = LastWriteText(gsvPath);
    return true;
}

}  // namespace

int LocalSaveListingsRunning() { return g_nListingsRunning; }

void DrawSaveListRow(HWND list, int row, const _tagTaskInfo& record) {
    const CString size = CString(L"存档大小：") + record.sizeText;
    const CString version = CString(L"游戏版本：") + record.versionName;
    const CString date = CString(L"备份时间：") + record.date;
    dsSetDrawItemValueEx(list, row, 0, L"appico", record.iconPath.IsEmpty() ? L"list_ico" : record.iconPath.GetString(),
                         0);
    dsSetDrawItemValueEx(list, row, 0, L"fileName", record.name, 0);
    dsSetDrawItemValueEx(list, row, 0, L"size", size, 0);
    dsSetDrawItemValueEx(list, row, 0, L"version", version, 0);
    dsSetDrawItemValueEx(list, row, 0, L"date", date, 1);
}

void CQelPhoneManagerDlg::OnInstalledGamesTab() {
    // The flag and the two check boxes are set before the device test, so the chosen tab is kept
    // even while no phone is ready; only the lists and buttons wait for one.
    g_bShowMySaves = 0;
    Check(m_hWnd, IDC_SUBTAB_MY_SAVES, false);
    Check(m_hWnd, IDC_SUBTAB_GAMES, true);
    if (!g_bDeviceReady) return;
    Show(m_hWnd, IDC_LIST_NET_SAVES, false);
    Show(m_hWnd, IDC_LIST_LOCAL_SAVES, false);
    PlaceList(m_hWnd, IDC_LIST_APPS);
    ShowAppButtons(m_hWnd, true);
    Show(m_hWnd, IDC_SUBTAB_LOCAL_SAVES, false);
    Show(m_hWnd, IDC_SUBTAB_NET_SAVES, false);
    // PlaceList has just shown the list; while apps or phone details are still loading it is
    // hidden again and the animation takes its place.
    const bool loading = g_bAppListLoading || g_bPhoneInfoPending;
    Show(m_hWnd, IDC_LIST_APPS, !loading);
    Show(m_hWnd, IDC_BUSY_ANIMATION, loading);
}

void CQelPhoneManagerDlg::OnMySavesTab() {
    g_bShowMySaves = 1;
    Check(m_hWnd, IDC_SUBTAB_MY_SAVES, true);
    Check(m_hWnd, IDC_SUBTAB_GAMES, false);
    if (g_bDeviceReady) {
        Show(m_hWnd, IDC_LIST_APPS, false);
        ShowAppButtons(m_hWnd, false);
        Show(m_hWnd, IDC_SUBTAB_LOCAL_SAVES, true);
        Show(m_hWnd, IDC_SUBTAB_NET_SAVES, true);
        Show(m_hWnd, IDC_BUSY_ANIMATION, false);
    }
    // Outside the device test: saves on this computer are listed without a phone too.
    // g_bShowNetSaves remembers which of the two sub-tabs was last in use.
    if (g_bShowNetSaves) {
        ShowNetworkSaves(false);
    } else {
        OnLocalSavesTab();
    }
}

void CQelPhoneManagerDlg::OnLocalSavesTab() {
    g_bShowNetSaves = 0;
    Check(m_hWnd, IDC_SUBTAB_NET_SAVES, false);
    Check(m_hWnd, IDC_SUBTAB_LOCAL_SAVES, true);
    if (g_bDeviceReady) {
        Show(m_hWnd, IDC_LIST_NET_SAVES, false);
        PlaceList(m_hWnd, IDC_LIST_LOCAL_SAVES);
    }
    ListLocalSaves();
}

void CQelPhoneManagerDlg::ListLocalSaves() {
    const std::wstring folder = ProgramDataPath(L"gsvfile");
    // Without the folder the rows and paths already held are left as they are.
    if (!IsFolder(folder)) return;
    // Each removed row reports its deletion, and OnLocalSaveItemDeleted frees the record it owns.
    m_localSaveList.DeleteAllItems();
    g_vecLocalSaves.clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.gsv").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) g_vecLocalSaves.push_back(folder + found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Raising g_nListing both numbers this job and outdates the one before: if listing 4 is
    // running, the new job gets 5, and thread 4 finds 4 != 5 and stops.
    auto* job = new ListingJob{this, ++g_nListing, g_vecLocalSaves};
    // Counted before the thread starts, so the listing is never running uncounted. If the start
    // fails, the count and the job are taken back here; otherwise both are the thread's to
    // release.
    ++g_nListingsRunning;
    if (!StartDetachedThread(LocalSavesThreadProc, job)) {
        --g_nListingsRunning;
        delete job;
    }
}

unsigned __stdcall LocalSavesThreadProc(void* param) {
    const std::unique_ptr<ListingJob> job(static_cast<ListingJob*>(param));
    // Its destructor lowers the count on every way out, including the early return when the temp
    // folder cannot be made.
    struct Running {
        ~Running() { --g_nListingsRunning; }
    } running;
    const std::wstring temp = CCommonHelper().GetAppDir() + L"\\temp";
    if (!EnsureFolder(temp)) return 0;
    for (const std::wstring& path : job->paths) {
        if (job->listing != g_nListing) break;
        _tagTaskInfo row;
        // A package that cannot be read is skipped and the listing goes on. Rows are added from
        // this thread, but the list's window handles the calls on its own thread, which therefore
        // must not block waiting for this one.
        if (ReadSaveRow(path, temp + L"\\", row)) job->main->AddLocalSaveRow(row);
    }
    return 1;
}

void CQelPhoneManagerDlg::AddLocalSaveRow(_tagTaskInfo row) {
    const int index = m_localSaveList.InsertItem(m_localSaveList.GetItemCount(), L"");
    if (index < 0) return;
    // The list keeps its own copy, because row ends with this call.
    m_localSaveList.SetItemData(index, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo(row)));
    DrawSaveListRow(m_localSaveList.m_hWnd, index, row);
}

// Both save lists draw through here; the network list's rows while it is
// the list in view.
void CQelPhoneManagerDlg::DrawSaveRow(int row) {
    // The visibility test covers the time when the flag is already 0 but the network list is still
    // on screen. The row is then checked against the list chosen here, as the two differ in
    // length.
    const bool network = g_bShowNetSaves || (m_netSaveList.m_hWnd && ::IsWindowVisible(m_netSaveList.m_hWnd));
    CListCtrl& list = network ? m_netSaveList : m_localSaveList;
    if (row < 0 || row >= list.GetItemCount()) return;
    if (const auto* record = reinterpret_cast<const _tagTaskInfo*>(list.GetItemData(row)))
        DrawSaveListRow(list.m_hWnd, row, *record);
}

void CQelPhoneManagerDlg::OnLocalSaveItemInserted(NMHDR*, LRESULT* result) {
    // The ninth row narrows the column.
    if (m_localSaveList.GetItemCount() > 8) m_localSaveList.SetColumnWidth(0, kNarrowColumn);
    *result = 0;
}

void CQelPhoneManagerDlg::OnLocalSaveItemDeleted(NMHDR* notify, LRESULT* result) {
    delete reinterpret_cast<_tagTaskInfo*>(reinterpret_cast<const NMLISTVIEW*>(notify)->lParam);
    // The row being deleted is still counted, so fewer than 10 means at most 8 are left, the same
    // limit as on insertion.
    if (m_localSaveList.GetItemCount() < 10) m_localSaveList.SetColumnWidth(0, kListColumnWidth);
    *result = 0;
}

// Restoring only queues the save: its record is handed to the task list as a new row. A save whose
// task id is already queued is not added again, so a second click just brings up the task view.
void CQelPhoneManagerDlg::RestoreLocalSave(int row) {
    if (row < 0 || row >= m_localSaveList.GetItemCount()) return;
    const auto* save = reinterpret_cast<const _tagTaskInfo*>(m_localSaveList.GetItemData(row));
    if (!save) return;
    OnTaskButton();
    for (int task = 0; task < m_listDlg->m_listDownload.GetItemCount(); ++task) {
        const auto* queued = reinterpret_cast<const _tagTaskInfo*>(m_listDlg->m_listDownload.GetItemData(task));
        if (queued && queued->taskId == save->taskId) return;
    }
    m_listDlg->AddTaskRow(*save);
}

void CQelPhoneManagerDlg::DeleteLocalSave(int row) {
    if (row < 0 || row >= m_localSaveList.GetItemCount()) return;
    const auto* save = reinterpret_cast<const _tagTaskInfo*>(m_localSaveList.GetItemData(row));
    if (save && CCommonHelper().FileExists(save->filePath)) DeleteFileW(save->filePath);
    // Lists the saves again from the disk instead of removing the one row, so a file that could
    // not be deleted stays in view. The new listing frees the old records, so save must not be
    // used after this call.
    OnMySavesTab();
}
