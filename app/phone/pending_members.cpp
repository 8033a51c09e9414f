// Members of the main window and thread procedures that the phone
// connection concern has not supplied yet; each does nothing. Its owner
// removes an entry when it defines it for real.
#include "QelPhoneManagerDlg.h"

LRESULT CQelPhoneManagerDlg::OnAgentRequest(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnGsvIcon(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDictionaryDownload(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDictionaryLoaded(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnUninstallDone(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAppRowChanged(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnAppListReady(WPARAM, LPARAM) { return 0; }
// The record is the engine call-back's heap copy; it is this handler's to free.
LRESULT CQelPhoneManagerDlg::OnDeviceEvent(WPARAM, LPARAM lParam) {
    delete[] reinterpret_cast<unsigned char*>(lParam);
    return 0;
}
LRESULT CQelPhoneManagerDlg::OnDeviceReady(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDeviceConnected(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnDeviceDisconnected(WPARAM, LPARAM) { return 0; }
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
void CQelPhoneManagerDlg::StartDeviceListenThread() {}
void CQelPhoneManagerDlg::StartPhoneInfoThread() {}
void CQelPhoneManagerDlg::UpdateConnectionStatus(int, const CString&) {}
void CQelPhoneManagerDlg::UpdatePhonePanel(int) {}
int CQelPhoneManagerDlg::SendAgentRequest(const std::string&) { return 0; }
void CQelPhoneManagerDlg::RequestAppIcons(const std::string&) {}
void CQelPhoneManagerDlg::AddAppRow(_tagTaskInfo) {}
void CQelPhoneManagerDlg::RedrawAppRow(int) {}
void CQelPhoneManagerDlg::QueueAppUninstall(int) {}
void CQelPhoneManagerDlg::CancelAppUninstall(int) {}
void CQelPhoneManagerDlg::UpdateUninstallButton() {}
int CQelPhoneManagerDlg::StartAppUninstall(_tagTaskInfo*) { return 0; }
void CQelPhoneManagerDlg::StartDictionaryLoad() {}
void CQelPhoneManagerDlg::StartDictionaryDownload() {}
void CQelPhoneManagerDlg::ParseUsbDeviceIds(const CString&, CString&, CString&) {}

unsigned __stdcall DeviceListenThreadProc(void*) { return 0; }
unsigned __stdcall PhoneInfoThreadProc(void*) { return 0; }
unsigned __stdcall AgentRequestThreadProc(void*) { return 0; }
unsigned __stdcall EnsureAgentAppThreadProc(void*) { return 0; }
unsigned __stdcall GetAppListThreadProc(void*) { return 0; }
unsigned __stdcall UninstallThreadProc(void*) { return 0; }
unsigned __stdcall DictionaryLoadThreadProc(void*) { return 0; }
unsigned __stdcall DictionaryDownloadThreadProc(void*) { return 0; }
unsigned __stdcall GsInfoThreadProc(void*) { return 0; }
unsigned __stdcall GsDownloadThreadProc(void*) { return 0; }
unsigned __stdcall GsInstallThreadProc(void*) { return 0; }
unsigned __stdcall GsUninstallThreadProc(void*) { return 0; }
