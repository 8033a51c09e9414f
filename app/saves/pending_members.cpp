// Members of the main window, helper methods and thread procedures that the
// game saves and web services concern has not supplied yet; each does
// nothing. Its owner removes an entry when it defines it for real.
#include "CommonHelper.h"
#include "QelPhoneManagerDlg.h"

LRESULT CQelPhoneManagerDlg::OnShowShareSave(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnNetSaveIcon(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnBackupSelected(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnBackupResult(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnShowBackupList(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnInstalledGamesTab() {}
void CQelPhoneManagerDlg::OnMySavesTab() {}
void CQelPhoneManagerDlg::OnLocalSavesTab() {}
void CQelPhoneManagerDlg::OnNetworkSavesTab() {}
void CQelPhoneManagerDlg::OnLocalSaveItemInserted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnLocalSaveItemDeleted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnNetSaveItemInserted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnNetSaveItemDeleted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::RestoreLocalSave(int) {}
void CQelPhoneManagerDlg::RestoreNetworkSave(int) {}
void CQelPhoneManagerDlg::DeleteLocalSave(int) {}
int CQelPhoneManagerDlg::BackupOneGame(const std::string&) { return 0; }
void CQelPhoneManagerDlg::ListLocalSaves() {}
void CQelPhoneManagerDlg::AddLocalSaveRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::AddNetworkSaveRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::DrawSaveRow(int) {}
void CQelPhoneManagerDlg::FillNetworkSaves() {}

std::string CCommonHelper::QuerySqliteValue(const std::string&, const std::string&) { return {}; }
void CCommonHelper::ReadGsvDatabase(const std::string&, const std::wstring&) {}
int CCommonHelper::FetchMyUploadedSaves(const std::wstring&) { return 0; }
int CCommonHelper::LoadMyUploadedSaves(const std::wstring&) { return 0; }
int CCommonHelper::UploadSave(const _tagGsvInfoFromNet&) { return 0; }
int CCommonHelper::ShareSave(const std::wstring&) { return 0; }

unsigned __stdcall BackupThreadProc(void*) { return 0; }
unsigned __stdcall LocalSavesThreadProc(void*) { return 0; }
unsigned __stdcall NetworkSavesThreadProc(void*) { return 0; }
unsigned __stdcall NetSaveIconThreadProc(void*) { return 0; }
unsigned __stdcall SaveUploadThreadProc(void*) { return 0; }
void CQelPhoneManagerDlg::ShowBackupChooser() {}
