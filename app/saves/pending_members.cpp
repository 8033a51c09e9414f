// Members of the main window, helper methods and thread procedures that the
// game saves and web services concern has not supplied yet; each does
// nothing. Its owner removes an entry when it defines it for real.
#include "CommonHelper.h"
#include "QelPhoneManagerDlg.h"

LRESULT CQelPhoneManagerDlg::OnBackupSelected(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnBackupResult(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnShowBackupList(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnInstalledGamesTab() {}
void CQelPhoneManagerDlg::OnMySavesTab() {}
void CQelPhoneManagerDlg::OnLocalSavesTab() {}
void CQelPhoneManagerDlg::OnLocalSaveItemInserted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnLocalSaveItemDeleted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::RestoreLocalSave(int) {}
void CQelPhoneManagerDlg::DeleteLocalSave(int) {}
int CQelPhoneManagerDlg::BackupOneGame(const std::string&) { return 0; }
void CQelPhoneManagerDlg::ListLocalSaves() {}
void CQelPhoneManagerDlg::AddLocalSaveRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::DrawSaveRow(int) {}

std::string CCommonHelper::QuerySqliteValue(const std::string&, const std::string&) { return {}; }
void CCommonHelper::ReadGsvDatabase(const std::string&, const std::wstring&) {}

unsigned __stdcall BackupThreadProc(void*) { return 0; }
unsigned __stdcall LocalSavesThreadProc(void*) { return 0; }
void CQelPhoneManagerDlg::ShowBackupChooser() {}
