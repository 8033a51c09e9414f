/*
 * Runs the pane with two lists, tasks in progress and finished ones, and the dialog that confirms
 * a removal. Each list row owns a heap copy of its record, stored as the item data; the redraw
 * methods turn that record into skin items. The record's state text is what decides which buttons
 * a row shows and what a click may do. Clicks on row items arrive as a window message carrying the
 * item's name, and worker threads reach the rows through RunOnPaneThread. Two globals carry the
 * removal choice into and out of the confirmation.
 */
#include "tasks/QelListDlg.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "QelGpk.h"
#include "pages/SetDlg.h"
#include "main/UserMessages.h"
#include "download_engine.h"
#include "tasks/download_folder.h"
#include "tasks/row_deletes.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "install/install_worker.h"
#include "install/package_import.h"

// Written by CRemoveDlg::OnOK and read by the remove methods right after the dialog closes with
// IDOK.
int g_bDeleteDownloadedFile = 0;
// Set before the confirmation opens; when it is 1, the dialog hides its delete-file box.
int g_bRemoveDownloadingRow = 0;

namespace {

// Work a worker thread hands to the pane (lParam: the std::function).
const UINT kRunOnPaneThread = WM_APP + 0x117;

const int kWideColumn = 478, kNarrowColumn = 460;  // the narrow one leaves room for the scroll bar

// States are matched by a part of their text, so a changed wording of a state also changes which
// buttons and actions its row gets.
bool Has(const CString& text, const wchar_t* word) { return text.Find(word) >= 0; }

// The states in which work on the phone or on unpacked files is under way: checking, installing,
// unpacking and copying.
bool IsBusy(const CString& state) {
    return Has(state, L"正在检测") || Has(state, L"正在安装") || Has(state, L"正在解压") || Has(state, L"正在复制");
}

// The install worker's row stays until the worker has let go of it.
bool HeldByInstallWorker(const _tagTaskInfo* task) { return task && task->taskId == InstallWorkerTaskId(); }

// The two tabs' controls lie on top of each other, for example lists 1019 and 1020 or boxes 1022
// and 1024, so a tab handler has to hide one set when it shows the other.
const SkinnedControlPlace kControls[] = {
    {1017, DS_KIND_RADIO, L"btn_list_download", 90, 1, 100, 39},
    {1018, DS_KIND_RADIO, L"btn_list_finish", 280, 1, 100, 39},
    {1019, DS_KIND_LIST, L"list_download", 0, 40, 478, 492},
    {1020, DS_KIND_LIST, L"list_finish", 0, 40, 478, 492},
    {1022, DS_KIND_CHECK, L"btn_check_all", 9, 548, 16, 16},
    {1021, DS_KIND_BUTTON, L"btn_start", 40, 544, 54, 22},
    {1030, DS_KIND_BUTTON, L"btn_pause", 110, 544, 54, 22},
    {1023, DS_KIND_BUTTON, L"btn_remove", 180, 544, 54, 22},
    {1024, DS_KIND_CHECK, L"btn_check_all", 9, 548, 16, 16},
    {1025, DS_KIND_BUTTON, L"btn_remove", 40, 544, 54, 22},
    {1029, DS_KIND_BUTTON, L"btn_openpath", 345, 544, 105, 22},
    {1044, DS_KIND_BUTTON, L"notask", 90, 260, 300, 22},
    {1045, DS_KIND_BUTTON, L"notask", 90, 260, 300, 22},
};

void Show(CWnd* dialog, int id, bool visible) {
    if (CWnd* control = dialog->GetDlgItem(id)) control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

void Enable(CWnd* dialog, int id, bool enabled) {
    if (CWnd* control = dialog->GetDlgItem(id)) control->EnableWindow(enabled);
}

void SetItem(CListCtrl& list, int row, const wchar_t* item, const wchar_t* value) {
    dsSetDrawItemValueEx(list.m_hWnd, row, 0, item, value, 1);
}

void ShowItem(CListCtrl& list, int row, const wchar_t* item, bool visible, int redraw = 1) {
    dsSetDrawItemVisibleEx(list.m_hWnd, row, 0, item, visible ? 1 : 0, redraw);
}

// The record is attached after InsertItem returns, but the list sends LVN_INSERTITEM during that
// call. The insert handlers therefore see a row without a record and must not rely on one. A
// failed insert allocates nothing.
int AppendRow(CListCtrl& list, const _tagTaskInfo& row) {
    const int index = list.InsertItem(list.GetItemCount(), L"");
    if (index >= 0) list.SetItemData(index, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo(row)));
    return index;
}

// Frees the row's record, so a pointer taken earlier from TaskAt or FinishedAt is dead afterwards.
// The data is zeroed before DeleteItem because that call sends LVN_DELETEITEM while the row still
// exists.
void DeleteRow(CListCtrl& list, int row) {
    delete reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
    list.SetItemData(row, 0);
    list.DeleteItem(row);
}

std::string Ansi(const CString& text) { return CCommonHelper().WideToAnsi(text.GetString()); }

// The delete-file choice takes only a file the program downloaded.
void DeleteDownloadedFile(const _tagTaskInfo& task) {
    if (IsDownloadedFile(task.filePath.GetString(), DownloadFolder())) DeleteFileW(task.filePath);
}

}  // namespace

const MessageMap* CQelListDlg::GetMessageMap() const {
    using T = CQelListDlg;
    static const MessageMap map{
        CDialogEx::GetMessageMap(),
        {
            msgmap::OnCommand(1017, &T::OnDownloadingTab),
            msgmap::OnCommand(1018, &T::OnFinishedTab),
            msgmap::OnNotify(LVN_INSERTITEM, 1019, &T::OnTaskRowInserted),
            msgmap::OnNotify(LVN_DELETEITEM, 1019, &T::OnTaskRowDeleted),
            msgmap::OnNotify(LVN_INSERTITEM, 1020, &T::OnFinishedRowInserted),
            msgmap::OnNotify(LVN_DELETEITEM, 1020, &T::OnFinishedRowDeleted),
            msgmap::OnCommand(1022, &T::OnCheckAllTasks),
            msgmap::OnCommand(1024, &T::OnCheckAllFinished),
            msgmap::OnCommand(1021, &T::OnStartChecked),
            msgmap::OnCommand(1030, &T::OnPauseChecked),
            msgmap::OnCommand(1023, &T::OnRemoveChecked),
            msgmap::OnCommand(1025, &T::OnRemoveCheckedFinished),
            msgmap::OnCommand(1029, &T::OnOpenFolder),
            msgmap::OnSimple(WM_DESTROY, &T::OnDestroy),
        }};
    return &map;
}

// Skins and places the controls, gives both lists their single column, then opens on the
// downloading tab. The column has to exist before the first row is added.
BOOL CQelListDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachTo(m_hWnd);
    m_shadow.SetShadowColor(RGB(0, 0, 0));
    m_shadow.SetShadowOffset(-5, 0);
    m_shadow.SetShadowSize(0);
    m_shadow.SetShadowDarkness(70);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"listdialog", 0);
    SkinAndPlaceControls(m_hWnd, kControls);
    Show(this, 1045, false);
    m_listDownload.InsertColumn(0, L"", LVCFMT_LEFT, kWideColumn);
    m_listFinish.InsertColumn(0, L"", LVCFMT_LEFT, kWideColumn);
    CheckDlgButton(1017, BST_CHECKED);
    OnDownloadingTab();
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

// Returns null for a row out of range and for a row whose record is not attached yet. The pointer
// stays the row's property and lasts until DeleteRow.
_tagTaskInfo* CQelListDlg::TaskAt(int row) const {
    return row < 0 || row >= m_listDownload.GetItemCount()
               ? nullptr
               : reinterpret_cast<_tagTaskInfo*>(m_listDownload.GetItemData(row));
}

_tagTaskInfo* CQelListDlg::FinishedAt(int row) const {
    return row < 0 || row >= m_listFinish.GetItemCount()
               ? nullptr
               : reinterpret_cast<_tagTaskInfo*>(m_listFinish.GetItemData(row));
}

// --- Tabs and buttons --------------------------------------------------------

void CQelListDlg::OnDownloadingTab() {
    // Both radio buttons are set by hand because this also runs from OnInitDialog, not just after
    // a click.
    CheckDlgButton(1017, BST_CHECKED);
    CheckDlgButton(1018, BST_UNCHECKED);
    m_listFinish.ShowWindow(SW_HIDE);
    m_listDownload.ShowWindow(SW_SHOW);
    for (int id : {1022, 1021, 1023, 1030}) Show(this, id, true);
    for (int id : {1024, 1025, 1044, 1045}) Show(this, id, false);
    // The empty-list note was hidden with the other tab's controls just above; it comes back when
    // there are no rows.
    Show(this, 1044, m_listDownload.GetItemCount() == 0);
    UpdateTaskButtons();
}

void CQelListDlg::OnFinishedTab() {
    CheckDlgButton(1018, BST_CHECKED);
    CheckDlgButton(1017, BST_UNCHECKED);
    m_listDownload.ShowWindow(SW_HIDE);
    m_listFinish.ShowWindow(SW_SHOW);
    for (int id : {1024, 1025}) Show(this, id, true);
    for (int id : {1022, 1021, 1023, 1030, 1044, 1045}) Show(this, id, false);
    Show(this, 1045, m_listFinish.GetItemCount() == 0);
    UpdateFinishedButtons();
}

void CQelListDlg::UpdateTaskButtons() {
    bool any = false;
    // One ticked row is enough to enable start, pause and remove; rows without a record count as
    // not ticked.
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row) any = any || (TaskAt(row) && TaskAt(row)->selected);
    for (int id : {1021, 1030, 1023}) Enable(this, id, any);
}

void CQelListDlg::UpdateFinishedButtons() {
    bool any = false;
    for (int row = 0; row < m_listFinish.GetItemCount(); ++row) any = any || (FinishedAt(row) && FinishedAt(row)->selected);
    Enable(this, 1025, any);
}

void CQelListDlg::OnTaskRowInserted(NMHDR*, LRESULT*) {
    const int count = m_listDownload.GetItemCount();
    // The new row is already counted, so the column turns narrow with the seventh row.
    if (count > 6) m_listDownload.SetColumnWidth(0, kNarrowColumn);
    wchar_t text[32];
    swprintf(text, 32, L"正在进行(%d)", count);
    if (CWnd* tab = GetDlgItem(1017)) tab->SetWindowText(text);
    Show(this, 1044, false);
}

void CQelListDlg::OnTaskRowDeleted(NMHDR*, LRESULT*) {
    const int count = m_listDownload.GetItemCount();  // the row is still counted
    // With 7 counted, 6 rows remain after the deletion and the wide column fits again. This
    // mirrors the limit used on insertion.
    if (count < 8) m_listDownload.SetColumnWidth(0, kWideColumn);
    wchar_t text[32];
    swprintf(text, 32, L"正在进行(%d)", count - 1);
    if (CWnd* tab = GetDlgItem(1017)) tab->SetWindowText(text);
    // A count of 1 means the last row is going. The note appears just when this tab is in front,
    // or it would cover the finished list.
    if (count <= 1 && IsDlgButtonChecked(1017) == BST_CHECKED) Show(this, 1044, true);
}

void CQelListDlg::OnFinishedRowInserted(NMHDR*, LRESULT*) {
    const int count = m_listFinish.GetItemCount();
    if (count > 6) m_listFinish.SetColumnWidth(0, kNarrowColumn);
    wchar_t text[32];
    swprintf(text, 32, L"已完成(%d)", count);
    if (CWnd* tab = GetDlgItem(1018)) tab->SetWindowText(text);
    Show(this, 1045, false);
}

void CQelListDlg::OnFinishedRowDeleted(NMHDR*, LRESULT*) {
    // The leaving row is still in this count as well, hence the "count - 1" in the title.
    const int count = m_listFinish.GetItemCount();
    if (count < 8) m_listFinish.SetColumnWidth(0, kWideColumn);
    wchar_t text[32];
    swprintf(text, 32, L"已完成(%d)", count - 1);
    if (CWnd* tab = GetDlgItem(1018)) tab->SetWindowText(text);
    if (count <= 1 && IsDlgButtonChecked(1018) == BST_CHECKED) Show(this, 1045, true);
}

// --- Rows ----------------------------------------------------------------------

void CQelListDlg::AddTaskRow(_tagTaskInfo row) {
    const int index = AppendRow(m_listDownload, row);
    if (index >= 0) RedrawTaskRow(index);
}

void CQelListDlg::AddFinishedRow(_tagTaskInfo row) {
    // A name already in the finished list keeps its old row and the new record is dropped, so
    // removing a task twice under one name leaves one entry.
    for (int i = 0; i < m_listFinish.GetItemCount(); ++i)
        if (FinishedAt(i) && FinishedAt(i)->name == row.name) return;
    const int index = AppendRow(m_listFinish, row);
    if (index >= 0) RedrawFinishedRow(index);
}

// Both package and version must match, so another version of the same package is not found here;
// HasPackageRow ignores the version.
bool CQelListDlg::HasTaskRow(const CString& packageName, const CString& versionName) const {
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row)
        if (TaskAt(row) && TaskAt(row)->packageName == packageName && TaskAt(row)->versionName == versionName)
            return true;
    return false;
}

bool CQelListDlg::HasPackageRow(const CString& packageName) const {
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row)
        if (TaskAt(row) && TaskAt(row)->packageName == packageName) return true;
    return false;
}

// Gives the first matching row or -1. The index holds until a row is inserted or deleted, so look
// it up again after such a change.
int CQelListDlg::TaskRowOf(int taskId) const {
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row)
        if (TaskAt(row) && TaskAt(row)->taskId == taskId) return row;
    return -1;
}

// Applies the change to every row with this id and redraws each one; false means that no row had
// it. The callback must not add or delete rows, since the loop goes on with its index and the
// record after the call.
bool CQelListDlg::ChangeTaskRows(int taskId, const std::function<void(_tagTaskInfo&)>& change) {
    bool found = false;
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row) {
        _tagTaskInfo* task = TaskAt(row);
        if (!task || task->taskId != taskId) continue;
        change(*task);
        RedrawTaskRow(row);
        found = true;
    }
    return found;
}

void CQelListDlg::RunOnPaneThread(const std::function<void()>& work) {
    // SendMessageW returns after the pane has run the work, so passing the address of the caller's
    // function object is sound; PostMessage would leave it dangling. A worker blocks here, so the
    // pane thread must not wait for that worker meanwhile. Without a window the work is dropped.
    if (m_hWnd) ::SendMessageW(m_hWnd, kRunOnPaneThread, 0, reinterpret_cast<LPARAM>(&work));
}

void CQelListDlg::RedrawTaskRow(int row) {
    _tagTaskInfo* task = TaskAt(row);
    if (!task) return;
    // -1 stands for "no percentage" and must be read before the next line clamps it to 0. The
    // clamp is written back into the record: 130 becomes 100.
    const bool noPercent = task->percent == -1;
    task->percent = task->percent < 0 ? 0 : task->percent > 100 ? 100 : task->percent;
    wchar_t percent[16];
    swprintf(percent, 16, L"%d%c", task->percent, L'%');
    // Around an installation a blank replaces the number, while the progress bar below still gets
    // the clamped value.
    if (noPercent || Has(task->state, L"等待安装") || Has(task->state, L"准备安装") || Has(task->state, L"安装失败"))
        wcscpy(percent, L" ");
    SetItem(m_listDownload, row, L"appico", task->iconPath.IsEmpty() ? L"list_ico" : task->iconPath.GetString());
    SetItem(m_listDownload, row, L"fileName", task->name);
    // While downloading, the row shows the detail text in place of the plain state.
    SetItem(m_listDownload, row, L"cue", Has(task->state, L"正在下载") ? task->stateDetail : task->state);
    SetItem(m_listDownload, row, L"pos", percent);
    dsSetProgressItemPos(m_listDownload.m_hWnd, row, 0, task->percent);

    // The tests run in order and a later match overrides an earlier one. A failed download gets
    // the start button: its text "下载失败" lacks the colon of "失败：", so the install test passes it
    // by. A queued installation can be paused just when automatic installation is off.
    bool pause = false, start = false, install = false;
    if (Has(task->state, L"正在下载") || Has(task->state, L"正在连接") ||
        (Has(task->state, L"准备安装") && !g_bAutoInstall))
        pause = true;
    if (Has(task->state, L"下载暂停") || Has(task->state, L"下载失败")) pause = false, start = true;
    if (Has(task->state, L"等待安装") || Has(task->state, L"安装失败") || Has(task->state, L"失败：") ||
        Has(task->state, L"存档还原失败"))
        pause = start = false, install = true;
    ShowItem(m_listDownload, row, L"pause", pause);
    ShowItem(m_listDownload, row, L"start", start);
    ShowItem(m_listDownload, row, L"install", install);
    // A row that is being worked on offers no remove button until its state changes.
    ShowItem(m_listDownload, row, L"remove", !IsBusy(task->state));
}

void CQelListDlg::RedrawFinishedRow(int row) {
    _tagTaskInfo* task = FinishedAt(row);
    if (!task) return;
    if (!task->iconPath.IsEmpty()) SetItem(m_listFinish, row, L"appico", task->iconPath);
    SetItem(m_listFinish, row, L"fileName", task->name);
    // Upper-cases the type in the record itself, not just on screen: "apk" is kept as "APK".
    task->type.MakeUpper();
    SetItem(m_listFinish, row, L"type", task->type);
    SetItem(m_listFinish, row, L"size", task->sizeText);
    SetItem(m_listFinish, row, L"time", task->date);
}

void CQelListDlg::StartTaskRow(int row) {
    if (!TaskAt(row)) return;
    // Hides the button at once, before the engine reports anything. The state is left as it is,
    // and the next redraw decides again from it which buttons show.
    ShowItem(m_listDownload, row, L"start", false, 0);
    start_task(TaskAt(row)->engineTask);
}

void CQelListDlg::PauseTaskRow(int row) {
    _tagTaskInfo* task = TaskAt(row);
    if (!task) return;
    // A queued installation has no download to stop, so it just falls back to waiting, from where
    // QueueInstallRow can queue it again.
    if (Has(task->state, L"准备安装") && !g_bAutoInstall) {
        task->state = L"等待安装";
        RedrawTaskRow(row);
        return;
    }
    ShowItem(m_listDownload, row, L"pause", false, 0);
    if (task->engineTask) stop_task(task->engineTask);
}

void CQelListDlg::QueueInstallRow(int row) {
    _tagTaskInfo* task = TaskAt(row);
    // The queued text contains neither of these two words, so a second click on a row already
    // queued does nothing.
    if (!task || !(Has(task->state, L"等待安装") || Has(task->state, L"安装失败"))) return;
    task->state = L"安装队列中,准备安装";
    ConfirmImportedRow(task->taskId);
    RedrawTaskRow(row);
}

void CQelListDlg::ReinstallFinishedRow(int row) {
    _tagTaskInfo* task = FinishedAt(row);
    if (!task) return;
    task->state = L"等待安装";
    // AddTaskRow stores its own copy, so the finished row can go next. The order matters, because
    // DeleteRow frees the record that task points to.
    AddTaskRow(*task);
    DeleteRow(m_listFinish, row);
}

// Removes a task in a fixed order: engine task and temporary file first, then the downloaded file
// or a finished row, then the unpack folder, and the list row last. The steps before DeleteRow
// read the record that it frees.
void CQelListDlg::RemoveTaskRow(int row) {
    _tagTaskInfo* task = TaskAt(row);
    if (!task) return;
    DownloadEngineTaskInfo info;
    // The engine is asked first, so a task it no longer knows is neither stopped nor deleted, and
    // its temporary file is left alone.
    if (task->engineTask && query_task_info(task->engineTask, &info) == 0) {
        stop_task(task->engineTask);
        delete_task(task->engineTask);
        const std::string path = Ansi(task->filePath);
        if (is_tempfile_exist(path.c_str(), static_cast<int>(path.size())))
            delete_tempfile(path.c_str(), static_cast<int>(path.size()));
    }
    if (IsBusy(task->state)) CCommonHelper().KillProcessByName(L"qel_adb.exe");
    // Three outcomes: with the delete choice the file goes and no finished row is made; without it
    // a downloaded task moves to the finished list; one still downloading just disappears.
    if (g_bDeleteDownloadedFile) {
        DeleteDownloadedFile(*task);
    } else if (!task->downloading) {
        AddFinishedRow(*task);
    }
    const std::wstring unpack = UnpackFolderOf(task->filePath.GetString(), task->packageName.GetString());
    if (!unpack.empty()) DeleteFolderTree(unpack);
    DeleteRow(m_listDownload, row);
    // Runs after the row is gone, or a busy row would still count itself.
    UpdateInstallBusy();
}

void CQelListDlg::RemoveFinishedRow(int row) {
    _tagTaskInfo* task = FinishedAt(row);
    if (!task) return;
    if (g_bDeleteDownloadedFile) DeleteDownloadedFile(*task);
    DeleteRow(m_listFinish, row);
}

// Recomputes the global busy flag from all task rows rather than switching it, so it stays right
// when one of several busy rows ends. With none left the task id is reset to 0.
void CQelListDlg::UpdateInstallBusy() {
    bool busy = false;
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row) busy = busy || (TaskAt(row) && IsBusy(TaskAt(row)->state));
    g_bInstallBusy = busy ? 1 : 0;
    if (!busy) SetTaskID(0);
}

// Deletes a folder with its contents, depth first. The result of the inner calls is not checked:
// if something remains in a subfolder, the final RemoveDirectoryW fails on the non-empty folder
// and returns false.
bool CQelListDlg::DeleteFolderTree(const std::wstring& folder) {
    if (folder.empty()) return false;
    // A junction or a folder link goes by itself; its folder stays whole.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveDirectoryW(folder.c_str()) != 0;
    WIN32_FIND_DATAW found;
    HANDLE walk = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Entries whose path would reach MAX_PATH are skipped: a folder of 250 characters, the
            // backslash and a name of 9 make 260. What is skipped stays, so the folder itself then
            // cannot be removed.
            if (name == L"." || name == L".." || folder.size() + 1 + name.size() >= MAX_PATH) continue;
            const std::wstring entry = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteFolderTree(entry);
                continue;
            }
            // A file link's attributes would be set on the file it points to.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
            // DeleteFileW refuses read-only files, which is why the attributes were reset first.
            // The first file that cannot be deleted ends the walk; what was deleted before it
            // stays deleted.
            if (!DeleteFileW(entry.c_str())) {
                FindClose(walk);
                return false;
            }
        } while (FindNextFileW(walk, &found));
        // The search must be closed before the folder is removed, as its open handle would keep
        // the folder in use.
        FindClose(walk);
    }
    return RemoveDirectoryW(folder.c_str()) != 0;
}

// --- Check boxes and buttons ------------------------------------------------------

void CQelListDlg::OnCheckAllTasks() {
    if (CheckAllRows(m_listDownload, 1022, L"checked", L"normal")) UpdateTaskButtons();
}

void CQelListDlg::OnCheckAllFinished() {
    if (CheckAllRows(m_listFinish, 1024, L"checked_finish", L"normal_finish")) UpdateFinishedButtons();
}

bool CQelListDlg::CheckAllRows(CListCtrl& list, int box, const wchar_t* checkedItem, const wchar_t* normalItem) {
    // With no rows the box springs back to unticked, and false tells the caller that there is no
    // selection to refresh buttons for.
    if (list.GetItemCount() == 0) {
        CheckDlgButton(box, BST_UNCHECKED);
        return false;
    }
    const bool on = IsDlgButtonChecked(box) == BST_CHECKED;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (auto* task = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row))) task->selected = on ? 1 : 0;
        // The ticked and the unticked picture are two skin items in the same row; exactly one of
        // them is shown.
        ShowItem(list, row, checkedItem, on);
        ShowItem(list, row, normalItem, !on);
    }
    return true;
}

void CQelListDlg::OnStartChecked() {
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row) {
        _tagTaskInfo* task = TaskAt(row);
        if (!task || !task->selected) continue;
        // Resumes downloads and queues installations with the same button; ticked rows in other
        // states are passed over. Neither call adds or deletes rows, so walking upward is fine.
        if (Has(task->state, L"下载暂停") || Has(task->state, L"下载失败")) StartTaskRow(row);
        else if (Has(task->state, L"等待安装") || Has(task->state, L"安装失败")) QueueInstallRow(row);
    }
}

void CQelListDlg::OnPauseChecked() {
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row) {
        _tagTaskInfo* task = TaskAt(row);
        if (task && task->selected &&
            (Has(task->state, L"正在下载") || Has(task->state, L"正在连接") || Has(task->state, L"准备安装")))
            PauseTaskRow(row);
    }
}

void CQelListDlg::OnRemoveChecked() {
    if (m_listDownload.GetItemCount() == 0) return;
    // Ticked rows may be of mixed kinds, so the confirmation offers the delete-file box for all of
    // them.
    g_bRemoveDownloadingRow = 0;
    CRemoveDlg confirm;
    if (confirm.DoModal() != IDOK) return;
    // Goes from the bottom up because each removal shifts the rows below it: removing row 1 first
    // would turn row 2 into row 1 and the loop would miss it. Rows held by the install worker
    // stay.
    for (int row = m_listDownload.GetItemCount() - 1; row >= 0; --row)
        if (TaskAt(row) && TaskAt(row)->selected && !HeldByInstallWorker(TaskAt(row))) RemoveTaskRow(row);
}

void CQelListDlg::OnRemoveCheckedFinished() {
    if (m_listFinish.GetItemCount() == 0) return;
    g_bRemoveDownloadingRow = 0;
    CRemoveDlg confirm;
    if (confirm.DoModal() != IDOK) return;
    // Backwards here too, since RemoveFinishedRow deletes the row it is given.
    for (int row = m_listFinish.GetItemCount() - 1; row >= 0; --row)
        if (FinishedAt(row) && FinishedAt(row)->selected) RemoveFinishedRow(row);
}

void CQelListDlg::OnOpenFolder() {
    // The folder is read from control 1036 of a settings dialog created for this purpose and kept
    // hidden. Its text is copied before DestroyWindow takes the control away.
    CSetDlg settings;
    if (!settings.Create(IDD_SETTINGS, nullptr)) return;
    settings.ShowWindow(SW_HIDE);
    CString folder;
    settings.GetDlgItemText(1036, folder);
    settings.DestroyWindow();
    ShellExecuteW(nullptr, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
}

// --- Clicks on row items --------------------------------------------------------------

BOOL CQelListDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The message also goes on to the base class after the click is handled. The item name is
    // turned into a std::wstring for the call, so it stays valid while a confirmation dialog runs.
    if (message == UM_SKIN_ITEM_CLICK && lParam)
        OnSkinItemClick(static_cast<int>(wParam), reinterpret_cast<const wchar_t*>(lParam));
    // The receiving end of RunOnPaneThread: the function object still belongs to the sender, so it
    // is called here and never deleted.
    if (message == kRunOnPaneThread && lParam) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        *result = 0;
        return TRUE;
    }
    return CDialogEx::OnWndMsg(message, wParam, lParam, result);
}

void CQelListDlg::OnSkinItemClick(int row, const std::wstring& item) {
    auto tick = [&](CListCtrl& list, _tagTaskInfo* task, bool on, const wchar_t* checked, const wchar_t* normal) {
        if (task) task->selected = on ? 1 : 0;
        ShowItem(list, row, checked, on, 0);
        ShowItem(list, row, normal, !on, 0);
    };
    if (item == L"normal" || item == L"checked") {
        // The name tells which picture was clicked, so "normal" means the row was unticked and is
        // now to be ticked.
        tick(m_listDownload, TaskAt(row), item == L"normal", L"checked", L"normal");
        UpdateTaskButtons();
    } else if (item == L"normal_finish" || item == L"checked_finish") {
        tick(m_listFinish, FinishedAt(row), item == L"normal_finish", L"checked_finish", L"normal_finish");
        UpdateFinishedButtons();
    } else if (item == L"remove") {
        // A row still downloading has no complete file, so the confirmation is told to hide its
        // delete-file box.
        g_bRemoveDownloadingRow = TaskAt(row) && TaskAt(row)->downloading ? 1 : 0;
        CRemoveDlg confirm;
        // The install worker is checked after the dialog closes, since messages are still handled
        // while it is open and the worker may have taken the row in the meantime.
        if (confirm.DoModal() == IDOK && !HeldByInstallWorker(TaskAt(row))) RemoveTaskRow(row);
    } else if (item == L"remove_finish") {
        g_bRemoveDownloadingRow = 0;
        CRemoveDlg confirm;
        if (confirm.DoModal() == IDOK) RemoveFinishedRow(row);
    } else if (item == L"start") {
        StartTaskRow(row);
    } else if (item == L"pause") {
        PauseTaskRow(row);
    } else if (item == L"start_finish") {
        ReinstallFinishedRow(row);
    } else if (item == L"install") {
        QueueInstallRow(row);
    }
}

// --- The remove confirmation ----------------------------------------------------------

BOOL CRemoveDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"removedialog", 0);
    const SkinnedControlPlace controls[] = {{IDOK, DS_KIND_BUTTON, L"btn_set_ok", 22, 140, 82, 32},
                                            {IDCANCEL, DS_KIND_BUTTON, L"btn_set_cancel", 116, 140, 82, 32},
                                            {1029, DS_KIND_BUTTON, L"btn_set_close", 180, 5, 38, 24},
                                            {1046, DS_KIND_CHECK, L"btn_set_check", 26, 93, 14, 13}};
    SkinAndPlaceControls(m_hWnd, controls);
    // The hidden box stays unticked, so OnOK then stores 0 and no file is deleted for a row still
    // downloading.
    if (g_bRemoveDownloadingRow) {
        Show(this, 1046, false);
        dsSetDrawItemVisible(m_hWnd, 2, 2, 0, 1);
    }
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

const MessageMap* CRemoveDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(), {msgmap::OnCommand(1029, &CRemoveDlg::OnCloseButton)}};
    return &map;
}

void CRemoveDlg::OnOK() {
    // The box must be read before the dialog ends. Cancelling leaves the earlier value in place,
    // so callers may use the flag just after IDOK.
    g_bDeleteDownloadedFile = IsDlgButtonChecked(1046) == BST_CHECKED ? 1 : 0;
    EndDialog(IDOK);
}
