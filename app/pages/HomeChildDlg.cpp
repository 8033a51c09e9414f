/*
 * Lays out the home panel and passes its buttons on to the main window. The panel does no work of
 * its own: a click becomes either a message to the parent or a direct call on the main dialog. The
 * progress bars are bound to public members, so their values can be set from outside. Skinning and
 * placing are driven by one table, so a new control needs a row there and, if it is clickable, an
 * entry in the message map.
 */
#include "pages/HomeChildDlg.h"

#include "main/QelPhoneManagerDlg.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "pages/pages_resource.h"

namespace {

// IDC_HOME_BIG_GAMES and IDC_HOME_BRAND carry the same position and size, so a change to one row
// concerns the other too.
const SkinnedControlPlace kControls[] = {
    {IDC_HOME_GOOGLE, DS_KIND_BUTTON, L"btn_home_google", 30, 162, 98, 20},
    {IDC_HOME_ROOT, DS_KIND_BUTTON, L"btn_home_root", 200, 162, 100, 20},
    {IDC_HOME_BIG_GAMES, DS_KIND_BUTTON, L"btn_home_sp", 270, 30, 100, 27},
    {IDC_HOME_BRAND, DS_KIND_BUTTON, L"btn_home_xz", 270, 30, 100, 27},
    {IDC_HOME_MEMORY, DS_KIND_PROGRESS, L"progress", 60, 252, 300, 6},
    {IDC_HOME_STORAGE1, DS_KIND_PROGRESS, L"progress", 60, 302, 300, 6},
    {IDC_HOME_STORAGE2, DS_KIND_PROGRESS, L"progress", 60, 352, 300, 6},
    {IDC_HOME_BACKUP, DS_KIND_BUTTON, L"home_bf", 15, 384, 175, 168},
    {IDC_HOME_RESTORE, DS_KIND_BUTTON, L"home_hy", 206, 384, 175, 168},
};

// The cast is unchecked: the panel must be a child of the main dialog, and another parent would be
// undefined behaviour.
CQelPhoneManagerDlg* MainOf(CWnd* panel) { return static_cast<CQelPhoneManagerDlg*>(panel->GetParent()); }

}  // namespace

void CHomeChildDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HOME_MEMORY, m_memory);
    DDX_Control(pDX, IDC_HOME_STORAGE1, m_storage1);
    DDX_Control(pDX, IDC_HOME_STORAGE2, m_storage2);
}

const MessageMap* CHomeChildDlg::GetMessageMap() const {
    using T = CHomeChildDlg;
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_HOME_BIG_GAMES, &T::OnBigGames),
                                 msgmap::OnCommand(IDC_HOME_BRAND, &T::OnBrandGames),
                                 msgmap::OnCommand(IDC_HOME_BACKUP, &T::OnBackup),
                                 msgmap::OnCommand(IDC_HOME_RESTORE, &T::OnRestore),
                                 msgmap::OnCommand(IDC_HOME_GOOGLE, &T::OnGoogleServices),
                                 msgmap::OnCommand(IDC_HOME_ROOT, &T::OnRootTool)}};
    return &map;
}

BOOL CHomeChildDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"homedialog", 0);
    SkinAndPlaceControls(m_hWnd, kControls);
    // Hidden after the table has placed it, so it already has its position when it is shown later.
    m_storage2.ShowWindow(SW_HIDE);
    return TRUE;
}

// Sends the same message as OnBrandGames; the last argument tells them apart, 1 here and 0 there.
void CHomeChildDlg::OnBigGames() { GetParent()->SendMessage(UM_SHOW_GAME_PAGE, 0, 1); }

void CHomeChildDlg::OnBrandGames() { GetParent()->SendMessage(UM_SHOW_GAME_PAGE, 0, 0); }

// The chooser opens only with a ready device; otherwise the click leads to the apps tab.
void CHomeChildDlg::OnBackup() {
    if (g_bDeviceReady)
        MainOf(this)->ShowBackupChooser();
    else
        MainOf(this)->OnAppsTab();
}

void CHomeChildDlg::OnRestore() {
    // Set before the tab opens, so the flag is already in place while OnAppsTab runs.
    g_bShowMySaves = 1;
    MainOf(this)->OnAppsTab();
}

void CHomeChildDlg::OnGoogleServices() { GetParent()->SendMessage(UM_SHOW_GOOGLE_SERVICES, 0, 0); }

// The main window's root tool, started by its full path beside the program.
void CHomeChildDlg::OnRootTool() { MainOf(this)->OnRootTool(); }
