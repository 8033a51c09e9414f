// Members of the main window, helper methods and thread procedures that the
// game saves and web services concern has not supplied yet; each does
// nothing. Its owner removes an entry when it defines it for real.
#include "CommonHelper.h"
#include "QelPhoneManagerDlg.h"

LRESULT CQelPhoneManagerDlg::OnShowShareSave(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnNetSaveIcon(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnNetworkSavesTab() {}
void CQelPhoneManagerDlg::OnNetSaveItemInserted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::OnNetSaveItemDeleted(NMHDR*, LRESULT* result) { *result = 0; }
void CQelPhoneManagerDlg::RestoreNetworkSave(int) {}
void CQelPhoneManagerDlg::AddNetworkSaveRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::FillNetworkSaves() {}

int CCommonHelper::FetchMyUploadedSaves(const std::wstring&) { return 0; }
int CCommonHelper::LoadMyUploadedSaves(const std::wstring&) { return 0; }
int CCommonHelper::UploadSave(const _tagGsvInfoFromNet&) { return 0; }
int CCommonHelper::ShareSave(const std::wstring&) { return 0; }

unsigned __stdcall NetworkSavesThreadProc(void*) { return 0; }
unsigned __stdcall NetSaveIconThreadProc(void*) { return 0; }
unsigned __stdcall SaveUploadThreadProc(void*) { return 0; }
