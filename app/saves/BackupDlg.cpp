/*
 * Lets the user choose between a local backup and sharing a save over the network. The dialog does
 * neither itself: each button passes a message to the parent window and closes the dialog, except
 * that sharing without a user leads to the login first.
 */
#include "saves/BackupDlg.h"

#include "main/GlobalRecords.h"
#include "main/UserMessages.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "saves/saves_resource.h"

BOOL CBackupDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"backupdialog", 0);
    // The close button at the right end of the title bar, as on the other dialogs.
    const SkinnedControlPlace buttons[] = {{IDCANCEL, DS_KIND_BUTTON, L"btn_close", 420, 6, 24, 24},
                                           {IDC_BACKUP_LOCAL, DS_KIND_BUTTON, L"btn_backup_loc", 18, 55, 200, 200},
                                           {IDC_BACKUP_NET, DS_KIND_BUTTON, L"btn_backup_net", 232, 55, 200, 200}};
    SkinAndPlaceControls(m_hWnd, buttons);
    // Posted rather than sent, so it is handled after the initialization has returned.
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

const MessageMap* CBackupDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_BACKUP_LOCAL, &CBackupDlg::OnLocal),
                                 msgmap::OnCommand(IDC_BACKUP_NET, &CBackupDlg::OnNetwork)}};
    return &map;
}

void CBackupDlg::OnLocal() {
    ::PostMessageW(m_pParentWnd->m_hWnd, UM_SHOW_BACKUP_LIST, 0, 0);
    // The list request above was only posted, so the dialog is told to end before the main window
    // handles it.
    EndDialog(IDOK);
}

// Sharing needs a user: the login comes first and the chooser stays.
void CBackupDlg::OnNetwork() {
    // An empty user id means that nobody is logged in.
    if (CopyUserInfo().userId.IsEmpty()) {
        ::SendMessageW(m_pParentWnd->m_hWnd, UM_SHOW_LOGIN, 0, 0);
        // The login message is sent, so this point is reached when its handler has returned. The
        // dialog stays open and the user presses the button again to share.
        return;
    }
    ::PostMessageW(m_pParentWnd->m_hWnd, UM_SHOW_SHARE_SAVE, 0, 0);
    EndDialog(IDOK);
}
