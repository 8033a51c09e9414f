// The "网络存档" sub-tab: the logged-in user's uploaded saves in list 1070,
// their icons, and the restore of one by a download command.
#include "helper/CommonHelper.h"
#include "netsaves/GsvInfoFromNet.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "dskinlite.h"
#include "places/program_places.h"
#include "tasks/icon_fetch.h"
#include "saves/local_saves.h"
#include "netsaves/net_save_texts.h"

#include <memory>
#include <mutex>

namespace {

_tagTaskInfo* NetRowAt(CListCtrl& list, int row) {
    return row >= 0 && list.m_hWnd ? reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row)) : nullptr;
}

void DrawNetSaveRow(CListCtrl& list, int row) {
    if (const _tagTaskInfo* record = NetRowAt(list, row)) DrawSaveListRow(list.m_hWnd, row, *record);
}

bool SavesSubTabShown(CQelPhoneManagerDlg& dlg) {
    return dlg.IsDlgButtonChecked(IDC_TAB_APPS) && dlg.IsDlgButtonChecked(IDC_SUBTAB_MY_SAVES) &&
           dlg.IsDlgButtonChecked(IDC_SUBTAB_NET_SAVES);
}

// The game's icon file, shared by all its saves; empty when the package
// name from the list cannot name a file.
std::wstring NetSaveIconPath(const CString& packageName) {
    if (!IsIconFileStem(packageName.GetString())) return std::wstring();
    const std::wstring folder = ProgramDataFolder(L"icon");
    return folder.empty() ? folder : folder + packageName.GetString() + L".png";
}

}  // namespace

// The user asked for the network saves: without a user the login comes first.
void CQelPhoneManagerDlg::OnNetworkSavesTab() { ShowNetworkSaves(true); }

// Reopened as the remembered saves list, the list shows without asking
// for a login again.
void CQelPhoneManagerDlg::ShowNetworkSaves(bool askLogin) {
    g_bShowNetSaves = 1;
    if (g_bNetSavesBusy) return;
    m_netSaveList.DeleteAllItems();
    CheckDlgButton(IDC_SUBTAB_LOCAL_SAVES, BST_UNCHECKED);
    CheckDlgButton(IDC_SUBTAB_NET_SAVES, BST_CHECKED);
    if (!g_bPhoneConnected) return;
    m_localSaveList.ShowWindow(SW_HIDE);
    m_netSaveList.MoveWindow(100, 90, 920, 536);
    m_netSaveList.ShowWindow(SW_SHOW);
    if (askLogin && CopyUserInfo().userId.IsEmpty()) SendMessage(UM_SHOW_LOGIN);
    // A login reopens this sub-tab, which may have started the fetch by now.
    int idle = 0;
    if (!g_bNetSavesBusy.compare_exchange_strong(idle, 1)) return;
    if (!StartDetachedThread(&NetworkSavesThreadProc, this)) g_bNetSavesBusy = 0;
}

unsigned __stdcall NetworkSavesThreadProc(void* param) {
    auto& dlg = *static_cast<CQelPhoneManagerDlg*>(param);
    const HWND animation = ::GetDlgItem(dlg.m_hWnd, IDC_BUSY_ANIMATION);
    if (SavesSubTabShown(dlg)) ::ShowWindow(animation, SW_SHOW);
    CCommonHelper helper;
    helper.FetchMyUploadedSaves(CopyUserInfo().userId.GetString());
    if (SavesSubTabShown(dlg)) ::ShowWindow(animation, SW_HIDE);
    dlg.FillNetworkSaves();
    g_bNetSavesBusy = 0;
    return 0;
}

void CQelPhoneManagerDlg::FillNetworkSaves() {
    const std::vector<_tagGsvInfoFromNet> saves = g_vecNetSaves;
    for (const _tagGsvInfoFromNet& save : saves) {
        _tagTaskInfo row = NetSaveRow(save);
        row.taskId = NextTaskId();
        const std::wstring icon = NetSaveIconPath(row.packageName);
        const bool haveIcon = !icon.empty() && GetFileAttributesW(icon.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (haveIcon) row.iconPath = icon.c_str();
        AddNetworkSaveRow(row);
        if (haveIcon || icon.empty()) continue;
        Sleep(500);
        auto* copy = new _tagTaskInfo(row);
        if (!StartDetachedThread(&NetSaveIconThreadProc, copy)) delete copy;
    }
}

void CQelPhoneManagerDlg::AddNetworkSaveRow(_tagTaskInfo row) {
    const int index = m_netSaveList.InsertItem(m_netSaveList.GetItemCount(), L"");
    if (index < 0) return;
    m_netSaveList.SetItemData(index, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo(row)));
    DrawNetSaveRow(m_netSaveList, index);
}

unsigned __stdcall NetSaveIconThreadProc(void* param) {
    const std::unique_ptr<_tagTaskInfo> row(static_cast<_tagTaskInfo*>(param));
    const std::wstring path = NetSaveIconPath(row->packageName);
    if (path.empty()) return 0;
    // Saves of one game share the file: one thread at a time looks for it
    // and fetches it, so a second never truncates what the first writes.
    static std::mutex fetching;
    {
        std::lock_guard<std::mutex> hold(fetching);
        const bool fetched = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
                             (IsWebAddress(row->iconUrl) && FetchTo(row->iconUrl, path) && StoreAsPng(path));
        if (!fetched) return 0;
    }
    if (HWND main = FindWindowW(nullptr, kMainWindowTitle))
        SendMessageW(main, UM_NETSAVE_ICON, reinterpret_cast<WPARAM>(path.c_str()), row->taskId);
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnNetSaveIcon(WPARAM wParam, LPARAM lParam) {
    const wchar_t* path = reinterpret_cast<const wchar_t*>(wParam);
    if (!path) return 0;
    for (int row = 0; row < m_netSaveList.GetItemCount(); ++row) {
        _tagTaskInfo* record = NetRowAt(m_netSaveList, row);
        if (!record || record->taskId != static_cast<int>(lParam)) continue;
        record->iconPath = path;
        DrawNetSaveRow(m_netSaveList, row);
    }
    return 0;
}

void CQelPhoneManagerDlg::OnNetSaveItemInserted(NMHDR*, LRESULT* result) {
    if (m_netSaveList.GetItemCount() > 8) m_netSaveList.SetColumnWidth(0, 902);
    *result = 0;
}

void CQelPhoneManagerDlg::OnNetSaveItemDeleted(NMHDR* notify, LRESULT* result) {
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(notify);
    delete reinterpret_cast<_tagTaskInfo*>(item->lParam);
    if (m_netSaveList.GetItemCount() < 10) m_netSaveList.SetColumnWidth(0, 920);
    *result = 0;
}

void CQelPhoneManagerDlg::RestoreNetworkSave(int row) {
    const _tagTaskInfo* record = NetRowAt(m_netSaveList, row);
    OnTaskButton();
    if (record) AddDownloadTask(NetSaveRestoreCommand(*record).c_str());
}
