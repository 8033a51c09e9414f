// Members of the main window, helper methods and thread procedures that the
// downloads concern has not supplied yet; each does nothing. Its owner
// removes an entry when it defines it for real.
#include "CommonHelper.h"
#include "QelPhoneManagerDlg.h"

void CQelPhoneManagerDlg::StartDownloadEngine() {}
LRESULT CQelPhoneManagerDlg::OnTaskPaneRefresh(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAutoInstallChanged(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnTaskIconReady(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDownloadProgress(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnTaskCountChanged(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnInstallProgress(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnRemoveTask(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAddDownloadTaskMessage(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnCopyProgress(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnTimer(UINT_PTR) {}
void CQelPhoneManagerDlg::OnDropFiles(HDROP) {}
BOOL CQelPhoneManagerDlg::OnCopyData(CWnd*, COPYDATASTRUCT*) { return TRUE; }
void CQelPhoneManagerDlg::OnTaskButton() {}
void CQelPhoneManagerDlg::OnCheckUpdate() {}
void CQelPhoneManagerDlg::AddDownloadTask(CString) {}
bool CQelPhoneManagerDlg::StartImportThread() { return true; }
void CQelPhoneManagerDlg::LoadTaskFiles() {}
void CQelPhoneManagerDlg::LoadInstallTaskLine(const CString&) {}
void CQelPhoneManagerDlg::LoadFinishTaskLine(const CString&) {}
int CQelPhoneManagerDlg::StartInstallWorker(_tagTaskInfo*) { return 0; }

void CQelListDlg::DeleteFolderTree(const char*) {}

int CCommonHelper::BuildLaunchDownloadCommand(const wchar_t*) { return 0; }
int CCommonHelper::ParseLaunchArgument(const std::wstring&, DownloadLinkInfo&) { return 0; }

unsigned __stdcall DownloadThreadProc(void*) { return 0; }
unsigned __stdcall TaskIconThreadProc(void*) { return 0; }
unsigned __stdcall InstallWorkerThreadProc(void*) { return 0; }
unsigned __stdcall PackageImportThreadProc(void*) { return 0; }
unsigned __stdcall TaskFileWriterThreadProc(void*) { return 0; }
unsigned __stdcall UpdateCheckThreadProc(void*) { return 0; }
unsigned __stdcall SelfUpdateDownloadThreadProc(void*) { return 0; }
