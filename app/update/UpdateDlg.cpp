#include "update/UpdateDlg.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "places/program_places.h"
#include "update/setup_signer.h"
#include "tasks/task_record_lock.h"

namespace {

const int kBusyAnimation = 1040, kProgressBar = 1042, kNotes = 1043;
const DWORD kCancelPauseMs = 500;

bool Has(const CString& text, const wchar_t* word) { return text.Find(word) >= 0; }

// The announcement comes over the same plain HTTP as the setup, so only the
// signature of this program's own signer vouches for it. A setup without it
// is deleted so it is never started later by hand.
bool KeepSetupSignedLikeProgram(const std::wstring& setup) {
    if (SignedBySameSigner(setup, ProgramPath())) return true;
    DeleteFileW(setup.c_str());
    return false;
}

bool StartSetup(const std::wstring& setup) {
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", setup.c_str(), nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace

BOOL CUpdateDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"updatedialog", 0);
    const SkinnedControlPlace controls[] = {
        {kBusyAnimation, DS_KIND_ANIMATION, L"update_gif", 10, 150, 23, 23},
        {IDOK, DS_KIND_BUTTON, L"btn_update_update", 230, 280, 82, 32},
        {IDCANCEL, DS_KIND_BUTTON, L"btn_update_cancel", 325, 280, 82, 32},
        {kProgressBar, DS_KIND_PROGRESS, L"progress", 10, 180, 396, 6},
    };
    SkinAndPlaceControls(m_hWnd, controls);
    ::MoveWindow(::GetDlgItem(m_hWnd, kNotes), 10, 180, 396, 90, TRUE);
    Show(IDOK, false);
    Show(kProgressBar, false);
    Show(kNotes, false);
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    PostMessage(UM_UPDATE_START, 0, 0);
    return TRUE;
}

void CUpdateDlg::SetCue(const wchar_t* text) { dsSetDrawItemValue(m_hWnd, L"cue", text, 1); }

void CUpdateDlg::Show(int id, bool visible) { ::ShowWindow(::GetDlgItem(m_hWnd, id), visible ? SW_SHOW : SW_HIDE); }

LRESULT CUpdateDlg::OnUpdateStart(WPARAM, LPARAM) {
    m_update = CheckForUpdate();
    Show(kBusyAnimation, false);
    if (m_update.has_update != 1) {
        SetCue(L"已经是最新版本，不需要升级。");
        return 0;
    }
    {
        TaskRecordLock hold;
        g_pUpdateTask->taskId = 10;
        g_pUpdateTask->url = m_update.path.c_str();
        g_pUpdateTask->versionName = m_update.version.c_str();
    }
    Show(IDOK, true);
    SetCue((L"检测到新版本：" + m_update.version).c_str());
    ::SetDlgItemTextW(m_hWnd, kNotes, m_update.note.c_str());
    Show(kNotes, true);
    return 0;
}

void CUpdateDlg::OnOK() {
    if (m_session) return;
    Show(kBusyAnimation, true);
    Show(IDOK, false);
    SetCue(L"正在下载更新...");
    Show(kNotes, false);
    Show(kProgressBar, true);
    {
        TaskRecordLock hold;
        g_pUpdateTask->engineTask = 0;
    }
    m_session = std::make_shared<SelfUpdateSession>(m_hWnd);
    StartSelfUpdateDownload(m_session);
}

// Its transfer stopped and released, its thread ended: nothing of the
// session writes the setup or posts to this dialog afterwards.
void CUpdateDlg::EndSession() {
    if (m_session) m_session->End();
}

// The setup runs only when it is the very file the service announced and
// signed like this program: any other is deleted and the download counts as
// failed, as does a setup the shell could not start.
LRESULT CUpdateDlg::OnUpdateProgress(WPARAM, LPARAM) {
    CString state, filePath;
    int percent;
    {
        TaskRecordLock hold;
        state = g_pUpdateTask->state;
        filePath = g_pUpdateTask->filePath;
        percent = g_pUpdateTask->percent;
    }
    ::SendDlgItemMessageW(m_hWnd, kProgressBar, PBM_SETPOS, percent, 0);
    if (m_done || !(Has(state, L"下载失败") || Has(state, L"下载完成"))) return 0;
    m_done = true;
    EndSession();
    if (Has(state, L"下载完成") && KeepSetupWhenAnnounced(filePath.GetString(), m_update) &&
        KeepSetupSignedLikeProgram(filePath.GetString()) && StartSetup(filePath.GetString())) {
        EndDialog(IDCANCEL);
        return 0;
    }
    Show(kBusyAnimation, false);
    SetCue(L"下载失败");
    return 0;
}

// A setup the download left before its check is removed with its partial
// data; one whose start failed goes as well.
void CUpdateDlg::OnCancel() {
    EndSession();
    if (m_session) DiscardSetupDownload();
    Sleep(kCancelPauseMs);
    EndDialog(IDCANCEL);
}

const MessageMap* CUpdateDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnMessage(UM_UPDATE_START, &CUpdateDlg::OnUpdateStart),
                                 msgmap::OnMessage(UM_UPDATE_PROGRESS, &CUpdateDlg::OnUpdateProgress)}};
    return &map;
}
