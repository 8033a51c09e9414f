// Members of the main window that the pages concern has not supplied yet;
// each does nothing. Its owner removes an entry when it defines it for real.
#include "QelPhoneManagerDlg.h"

void CQelPhoneManagerDlg::OnSystemSettings() {}
void CQelPhoneManagerDlg::OnFeedback() {}
void CQelPhoneManagerDlg::OnAbout() {}
void CQelPhoneManagerDlg::OnHomeTab() {}
void CQelPhoneManagerDlg::OnStoreTab() {}
void CQelPhoneManagerDlg::OnSavesTab() {}
void CQelPhoneManagerDlg::OnHomeBack() {}
void CQelPhoneManagerDlg::OnHomeForward() {}
void CQelPhoneManagerDlg::OnHomeRefresh() {}
void CQelPhoneManagerDlg::OnStoreBack() {}
void CQelPhoneManagerDlg::OnStoreForward() {}
void CQelPhoneManagerDlg::OnStoreRefresh() {}
void CQelPhoneManagerDlg::OnSavesBack() {}
void CQelPhoneManagerDlg::OnSavesForward() {}
void CQelPhoneManagerDlg::OnSavesRefresh() {}
void CQelPhoneManagerDlg::OnSearch() {}
void CQelPhoneManagerDlg::OnStoreToHome() {}
void CQelPhoneManagerDlg::OnSavesToHome() {}
void CQelPhoneManagerDlg::OnStoreHomePage() {}
void CQelPhoneManagerDlg::OnBigGamesPage() {}
void CQelPhoneManagerDlg::OnOnlineGamesPage() {}
void CQelPhoneManagerDlg::OnCategoryPage() {}
LRESULT CQelPhoneManagerDlg::OnShowGamePage(WPARAM, LPARAM) { return 0; }
LRESULT CQelPhoneManagerDlg::OnShowLogin(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::OnLoginButton() {}
void CQelPhoneManagerDlg::OnLogout() {}
void CQelPhoneManagerDlg::OnUserButton() {}
LRESULT CQelPhoneManagerDlg::OnShowGoogleServices(WPARAM, LPARAM) { return 0; }
void CQelPhoneManagerDlg::SetDevicePages(BOOL, _tagDeviceIdentity*) {}
std::string CQelPhoneManagerDlg::EncodeUrlUtf8(const std::wstring&) { return {}; }
void CQelPhoneManagerDlg::OnPageLogin(const CString&) {}
void CQelPhoneManagerDlg::OnNewWindowHome(IDispatch**, VARIANT_BOOL*, DWORD, BSTR, BSTR) {}
void CQelPhoneManagerDlg::OnNewWindowStore(IDispatch**, VARIANT_BOOL*, DWORD, BSTR, BSTR) {}
void CQelPhoneManagerDlg::OnNewWindowSaves(IDispatch**, VARIANT_BOOL*, DWORD, BSTR, BSTR) {}
void CQelPhoneManagerDlg::OnCommandStateChangeHome(long, VARIANT_BOOL) {}
void CQelPhoneManagerDlg::OnCommandStateChangeStore(long, VARIANT_BOOL) {}
void CQelPhoneManagerDlg::OnCommandStateChangeSaves(long, VARIANT_BOOL) {}
void CQelPhoneManagerDlg::OnBeforeNavigateHome(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                               VARIANT_BOOL*) {}
void CQelPhoneManagerDlg::OnBeforeNavigateStore(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                                VARIANT_BOOL*) {}
void CQelPhoneManagerDlg::OnBeforeNavigateSaves(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                                VARIANT_BOOL*) {}
void CQelPhoneManagerDlg::OnNavigateErrorHome(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) {}
void CQelPhoneManagerDlg::OnNavigateErrorStore(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) {}
void CQelPhoneManagerDlg::OnNavigateErrorSaves(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) {}
