#include "netsaves/GsvListNet.h"

#include "helper/CommonHelper.h"
#include "netsaves/GsvInfoFromNet.h"
#include "saves/GsvList.h"
#include "saves/backup_texts.h"
#include "helper/MD5Checksum.h"
#include "main/QelPhoneManagerDlg.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "helper/detached_thread.h"
#include "device/phone_link_state.h"
#include "netsaves/save_service_settings.h"
#include "netsaves/save_upload_format.h"

#include <cstdio>
#include <vector>

namespace {

// Private to this dialog: the wait found the installed games; the
// upload thread ended.
const UINT kGamesReady = WM_APP + 1;
const UINT kUploadDone = WM_APP + 2;

// Written on the user-interface thread only.
int g_bShareBackupFailed = 0;
int g_nShareLastError = 0;

const SkinnedControlPlace kControls[] = {
    {IDC_GSVNET_LIST, DS_KIND_LIST, L"list_gsvfornet", 1, 40, 426, 336},
    {IDCANCEL, DS_KIND_BUTTON, L"btn_close", 396, 6, 24, 24},
    {IDC_GSVNET_ANIMATION, DS_KIND_ANIMATION, L"refresh_gif", 170, 150, 86, 86},
    {IDC_GSVNET_TITLE, DS_KIND_EDIT, L"edit_gsv", 30, 176, 370, 28},
    {IDC_GSVNET_DESCRIPTION, DS_KIND_EDIT, L"edit_gsv", 30, 246, 370, 116},
    {IDC_GSVNET_UPLOAD, DS_KIND_BUTTON, L"btn_gsvlist_backup", 330, 386, 79, 27},
    {IDC_GSVNET_FINISH, DS_KIND_BUTTON, L"btn_gsvlist_finish", 330, 386, 79, 27},
    {IDC_GSVNET_SHARE, DS_KIND_BUTTON, L"btn_gsvlistnet_share", 30, 386, 79, 27},
    {IDC_GSVNET_PROGRESS, DS_KIND_PROGRESS, L"progress", 30, 130, 370, 6},
};

HWND MainWindow() { return FindWindowW(nullptr, kMainWindowTitle); }

void Show(HWND dialog, int id, bool shown) { ::ShowWindow(::GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE); }

void SetItem(HWND dialog, const wchar_t* item, const wchar_t* value) { dsSetDrawItemValue(dialog, item, value, 1); }

CString WindowText(HWND dialog, int id) {
    const HWND control = ::GetDlgItem(dialog, id);
    const int length = ::GetWindowTextLengthW(control);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    return CString(text.data());
}

CString Decimal(int value) {
    wchar_t text[16];
    swprintf(text, 16, L"%d", value);
    return text;
}

}  // namespace

CGsvListNet::CGsvListNet(CWnd* parent) : CDialogEx(IDD, parent) {}

const MessageMap* CGsvListNet::GetMessageMap() const {
    using T = CGsvListNet;
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnMessage(UM_GSVLISTNET_START, &T::OnStart),
                                 msgmap::OnMessage(UM_BACKUP_ITEM_DONE, &T::OnBackupItemDone),
                                 msgmap::OnMessage(UM_BACKUP_ALL_DONE, &T::OnBackupAllDone),
                                 msgmap::OnMessage(kGamesReady, &T::OnGamesReady),
                                 msgmap::OnMessage(kUploadDone, &T::OnUploadDone),
                                 msgmap::OnCommand(IDC_GSVNET_UPLOAD, &T::OnUpload),
                                 msgmap::OnCommand(IDC_GSVNET_FINISH, &T::OnCancel),
                                 msgmap::OnCommand(IDC_GSVNET_SHARE, &T::OnShare),
                                 msgmap::OnNotify(LVN_INSERTITEM, IDC_GSVNET_LIST, &T::OnItemInserted),
                                 msgmap::OnNotify(LVN_DELETEITEM, IDC_GSVNET_LIST, &T::OnItemDeleted)}};
    return &map;
}

void CGsvListNet::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GSVNET_LIST, m_list);
    DDX_Control(pDX, IDC_GSVNET_PROGRESS, m_progress);
}

BOOL CGsvListNet::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(kSaveListTitle);
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"gsvlistnetdialog", 0);
    SkinAndPlaceControls(m_hWnd, kControls);
    AddGameColumn(m_list);
    m_progress.SetRange(0, 100);
    PostMessage(UM_GSVLISTNET_START);
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

LRESULT CGsvListNet::OnStart(WPARAM, LPARAM) {
    m_fill.Start(m_hWnd, IDC_GSVNET_LIST, IDC_GSVNET_ANIMATION, kGamesReady);
    return 0;
}

LRESULT CGsvListNet::OnGamesReady(WPARAM, LPARAM) {
    FillGameRows(m_list);
    ShowGameRows(m_hWnd, IDC_GSVNET_LIST, IDC_GSVNET_ANIMATION);
    return 0;
}

void CGsvListNet::OnItemInserted(NMHDR*, LRESULT* result) {
    GameRowInserted(m_list);
    *result = 0;
}

void CGsvListNet::OnItemDeleted(NMHDR* notify, LRESULT* result) {
    GameRowDeleted(m_list, notify);
    *result = 0;
}

LRESULT CGsvListNet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UM_SKIN_ITEM_CLICK && lParam && wcscmp(reinterpret_cast<const wchar_t*>(lParam), L"backup_net") == 0)
        SelectGame(static_cast<int>(wParam));
    return CDialogEx::WindowProc(message, wParam, lParam);
}

void CGsvListNet::SelectGame(int row) {
    const _tagTaskInfo* game = GameRow(m_list, row);
    if (!game) return;
    g_vecBackupPicks.clear();
    g_vecBackupPicks.push_back(*game);
    SetItem(m_hWnd, L"appico", game->iconPath.IsEmpty() ? L"list_ico" : game->iconPath);
    SetItem(m_hWnd, L"appname", game->name);
    SetDlgItemText(IDC_GSVNET_TITLE, game->name);
    const _tagUserInfo user = CopyUserInfo();
    g_CurUploadSave.userId = user.userId;
    g_CurUploadSave.author = user.userName;
    g_CurUploadSave.packageName = game->packageName;
    g_CurUploadSave.versionName = game->versionName;
    g_CurUploadSave.versionCode = Decimal(game->versionCode);
    g_CurUploadSave.appName = game->name;
    g_CurUploadSave.size = Decimal(game->size);
    g_CurUploadSave.iconPath = game->iconPath;
    ShowMode(2);
}

// A new upload forgets the outcome of the one before.
void CGsvListNet::OnUpload() {
    g_CurUploadSave.title = WindowText(m_hWnd, IDC_GSVNET_TITLE);
    g_CurUploadSave.description = WindowText(m_hWnd, IDC_GSVNET_DESCRIPTION);
    g_bShareBackupFailed = 0;
    g_nShareLastError = 0;
    g_nLastUploadId = 0;
    ShowMode(3);
    ::PostMessageW(MainWindow(), UM_BACKUP_SELECTED, 0, 0);
}

LRESULT CGsvListNet::OnBackupItemDone(WPARAM, LPARAM lParam) {
    const int code = static_cast<int>(lParam);
    g_bShareBackupFailed = code == 1 ? 0 : 1;
    if (code != 1) g_nShareLastError = code;
    return 0;
}

// An archive that cannot be read for its MD5 is not uploaded: the result
// then reports a failed upload.
LRESULT CGsvListNet::OnBackupAllDone(WPARAM, LPARAM) {
    if (g_bShareBackupFailed) {
        ShowMode(4);
        return 0;
    }
    SetItem(m_hWnd, L"state", L"正在上传存档...");
    g_CurUploadSave.archivePath = CCommonHelper().MultiToWide(g_strSaveArchivePath).c_str();
    CString md5;
    CFile archive;
    if (!g_strSaveArchivePath.empty() && archive.Open(g_CurUploadSave.archivePath, CFile::modeRead | CFile::shareDenyWrite)) {
        try {
            md5 = CMD5Checksum::GetMD5(archive);
        } catch (...) {
            md5.Empty();
        }
        archive.Close();
    }
    if (md5.IsEmpty()) {
        g_nLastUploadId = 0;
        ShowMode(4);
        return 0;
    }
    g_CurUploadSave.md5 = md5;
    g_CurUploadSave.uploadDigest =
        UploadDigest(g_CurUploadSave.userId.GetString(), md5.GetString(), UploadDigestFixedText()).c_str();
    if (!StartDetachedThread(SaveUploadThreadProc, m_hWnd)) ShowMode(4);
    return 0;
}

// The dialog's window is the argument: the result goes to it by message,
// so a dialog closed meanwhile is never touched.
unsigned __stdcall SaveUploadThreadProc(void* param) {
    const _tagGsvInfoFromNet upload = g_CurUploadSave;
    const int id = CCommonHelper().UploadSave(upload);
    ::PostMessageW(static_cast<HWND>(param), kUploadDone, static_cast<WPARAM>(id), 0);
    return 0;
}

LRESULT CGsvListNet::OnUploadDone(WPARAM wParam, LPARAM) {
    g_nLastUploadId = static_cast<int>(wParam);
    ShowMode(4);
    return 0;
}

void CGsvListNet::ShowMode(int mode) {
    const HWND dialog = m_hWnd;
    m_list.ShowWindow(SW_HIDE);
    if (mode == 3) m_progress.ShowWindow(SW_SHOW);
    if (mode == 4) m_progress.ShowWindow(SW_HIDE);
    for (int group = 1; group <= 4; ++group) dsSetDrawItemVisible(dialog, group, group, group == mode ? 1 : 0, 1);
    Show(dialog, IDC_GSVNET_TITLE, mode == 2);
    Show(dialog, IDC_GSVNET_DESCRIPTION, mode == 2);
    Show(dialog, IDC_GSVNET_UPLOAD, mode == 2);
    if (mode == 3) {
        m_progress.SetPos(0);
        SetItem(dialog, L"state", L"正在生成存档...");
    }
    if (mode != 4) return;
    Show(dialog, IDC_GSVNET_FINISH, true);
    if (g_bShareBackupFailed || g_nLastUploadId < 1) {
        const BackupSummary failed = SummarizeBackup(0, 1, g_nShareLastError);
        SetItem(dialog, L"img", failed.image.c_str());
        SetItem(dialog, L"result", failed.result.c_str());
        SetItem(dialog, L"error", g_bShareBackupFailed ? failed.error.c_str() : L"失败原因：上传存档失败");
        return;
    }
    SetItem(dialog, L"img", L"backup_ok");
    SetItem(dialog, L"result", L"备份存档成功！");
    SetItem(dialog, L"error", L"好存档快共享给大家一起用吧");
    Show(dialog, IDC_GSVNET_SHARE, true);
}

void CGsvListNet::OnShare() {
    Show(m_hWnd, IDC_GSVNET_SHARE, false);
    const bool shared = g_nLastUploadId > 0 && CCommonHelper().ShareSave(Decimal(g_nLastUploadId).GetString()) == 1;
    SetItem(m_hWnd, L"img", shared ? L"backup_ok" : L"backup_error");
    SetItem(m_hWnd, L"result", shared ? L"共享存档成功！" : L"共享存档失败！");
    SetItem(m_hWnd, L"error", shared ? L"待工作人员审核通过后即可供大家使用" : L" ");
}

void CGsvListNet::OnCancel() {
    m_fill.Stop();
    CDialogEx::OnCancel();
}

LRESULT CQelPhoneManagerDlg::OnShowShareSave(WPARAM, LPARAM) {
    CGsvListNet share(this);
    share.DoModal();
    return 0;
}
