// Members of the main window and thread procedures that the phone
// connection concern has not supplied yet; each does nothing. Its owner
// removes an entry when it defines it for real.
#include "QelPhoneManagerDlg.h"

LRESULT CQelPhoneManagerDlg::OnDictionaryDownload(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDictionaryLoaded(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAppRowChanged(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAppListReady(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnAppsTab() {}
void CQelPhoneManagerDlg::OnCheckAllApps() {}
void CQelPhoneManagerDlg::OnUninstallSelected() {}
void CQelPhoneManagerDlg::OnRefreshApps() {}
void CQelPhoneManagerDlg::OnSortMenu() {}
void CQelPhoneManagerDlg::OnSortByName() {}
void CQelPhoneManagerDlg::OnSortBySize() {}
void CQelPhoneManagerDlg::OnSortByType() {}
void CQelPhoneManagerDlg::OnSortByInstallTime() {}
void CQelPhoneManagerDlg::OnAppListItemInserted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnAppListItemDeleted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::RequestAppIcons(const std::string&) {}
void CQelPhoneManagerDlg::AddAppRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::RedrawAppRow(int) {}
void CQelPhoneManagerDlg::UpdateUninstallButton() {}
void CQelPhoneManagerDlg::StartDictionaryLoad() {}
void CQelPhoneManagerDlg::StartDictionaryDownload() {}

unsigned __stdcall DictionaryLoadThreadProc(void*) { return 0; }
unsigned __stdcall DictionaryDownloadThreadProc(void*) { return 0; }
