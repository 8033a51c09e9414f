// Members of the main window and thread procedures that the installation
// side of this concern has not supplied yet; each does nothing. Its owner
// removes an entry when it defines it for real.
#include "CommonHelper.h"
#include "QelPhoneManagerDlg.h"

void CQelPhoneManagerDlg::OnDropFiles(HDROP) {}
BOOL CQelPhoneManagerDlg::OnCopyData(CWnd*, COPYDATASTRUCT*) { return TRUE; }
void CQelPhoneManagerDlg::OnCheckUpdate() {}
bool CQelPhoneManagerDlg::StartImportThread() { return true; }

unsigned __stdcall PackageImportThreadProc(void*) { return 0; }
unsigned __stdcall UpdateCheckThreadProc(void*) { return 0; }
unsigned __stdcall SelfUpdateDownloadThreadProc(void*) { return 0; }
