/*
 * Asks for confirmation before an uninstall, worded for one named app or for a number of selected
 * ones. The mode, app name, count and note come from globals that must be set before the dialog
 * opens.
 */
#include "apps/UninstallDlg.h"

#include "main/GlobalRecords.h"
#include "apps/app_list_order.h"
#include "dskinlite.h"
#include "main/main_layout.h"

int g_nUninstallSelectedCount = 0;

BOOL CUninstallDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"uninstalldialog", 0);
    const SkinnedControlPlace controls[] = {{IDOK, DS_KIND_BUTTON, L"btn_set_ok", 42, 160, 82, 32},
                                            {IDCANCEL, DS_KIND_BUTTON, L"btn_set_cancel", 156, 160, 82, 32},
                                            {1050, DS_KIND_CHECK, L"btn_set_check", 26, 126, 14, 13}};
    SkinAndPlaceControls(m_hWnd, controls);
    const bool single = g_bUninstallOneApp != 0;
    // The check box applies only to a single app, so it is hidden together with drawn item 6 when
    // several are selected.
    if (!single) {
        ::ShowWindow(::GetDlgItem(m_hWnd, 1050), SW_HIDE);
        dsSetDrawItemVisible(m_hWnd, 6, 6, 0, 1);
    }
    dsSetDrawItemValue(m_hWnd, L"m_1",
                       UninstallQuestion(single, g_strUninstallAppName, g_nUninstallSelectedCount).GetString(), 1);
    if (g_strUninstallNote.IsEmpty())
        dsSetDrawItemVisible(m_hWnd, 5, 5, 0, 1);
    else
        dsSetDrawItemValue(m_hWnd, L"m_2", UninstallDataNoteText().GetString(), 1);
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

void CUninstallDlg::OnOK() {
    // A ticked box stores 0, which switches the question off. With several apps the box is hidden,
    // so the setting is left alone.
    if (g_bUninstallOneApp) g_bAskBeforeUninstall = IsDlgButtonChecked(1050) == BST_CHECKED ? 0 : 1;
    EndDialog(IDOK);
}
