// The three web tabs of the main window, their navigation buttons, the
// store's sub-tab pages, the search and the device pages.
#include "main/QelPhoneManagerDlg.h"
#include "pages/HomeChildDlg.h"

#include "main/ServiceHosts.h"
#include "dskinlite.h"
#include "pages/page_addresses.h"
#include "pages/page_hosting.h"
#include "pages/pages_resource.h"

#include <vector>

namespace {

// The data ShowWebTab needs for one web tab. The ids are controls of the main window; shown is
// applied before hidden, so an id in both lists would end up hidden.
struct TabLayout {
    int tab;
    RECT place;  // x, y, width, height of the tab's browser
    bool homePanel;
    std::vector<int> shown, hidden;
};

// ShowWebTab goes through all four to check one and clear the rest. The apps tab has no layout
// here but is listed so that its button is cleared too.
const int kTabs[] = {IDC_TAB_HOME, IDC_TAB_STORE, IDC_TAB_SAVES, IDC_TAB_APPS};

// This tab turns on no control by id; homePanel brings up the home panel instead, and the hidden
// list clears what the store and saves tabs show.
const TabLayout kHomeTab{IDC_TAB_HOME,
                         {385, 50, 655, 575},
                         true,
                         {},
                         {1066, 1067, 1068, 1069, 1092, 1093, 1094, 1095, 1026, 1029, 1012, 1013, 1014, 1080, 1015,
                          1016, 1017, 1081, 1050, 1051, 1052, 1053}};
// Each id in shown also stands in the hidden lists of the home and saves tabs. A control added
// here must be added there as well, or it stays visible after a switch.
const TabLayout kStoreTab{IDC_TAB_STORE,
                          {0, 90, 1020, 536},
                          false,
                          {1012, 1013, 1014, 1080, 1092, 1093, 1094, 1095, 1026, 1029},
                          {1066, 1067, 1068, 1069, 1006, 1007, 1008, 1015, 1016, 1017, 1081, 1050, 1051, 1052, 1053}};
// The same rule holds for these four buttons: the home and store tabs list them as hidden.
const TabLayout kSavesTab{IDC_TAB_SAVES,
                          {0, 90, 1020, 536},
                          false,
                          {1015, 1016, 1017, 1081},
                          {1066, 1067, 1068, 1069, 1092, 1093, 1094, 1095, 1012, 1013, 1014, 1080, 1006, 1007, 1008,
                           1050, 1051, 1052, 1053, 1026, 1029}};

// The connected phone's identity for the page addresses, or null when no
// phone is connected.
const DeviceQuery* ConnectedDevice(DeviceQuery& query, BOOL connected) {
    // The result points into the caller's query, which must therefore outlive its use. A connected
    // phone whose identity is not there yet counts as no phone.
    if (!connected || !g_pDeviceIdentity) return nullptr;
    query = {g_pDeviceIdentity->screenDensity.GetString(), g_pDeviceIdentity->sdkLevel.GetString(),
             g_pDeviceIdentity->cpuPlatform.GetString(), g_pDeviceIdentity->phoneName.GetString()};
    return &query;
}

std::wstring PageHostUrl() { return ServiceHostUrl(ServiceHost::Page); }

// The connection state is read at each call, so the same button gives an address with the device's
// data once a phone is connected and one without it before.
void NavigateStore(CExplorer1& store, StorePage page) {
    DeviceQuery query;
    NavigateTo(store, StorePageAddress(PageHostUrl(), page, ConnectedDevice(query, g_bPhoneConnected)));
}

// Selects a web tab: its browser in place, the other two collapsed (never
// hidden), the lists collapsed and hidden, its buttons shown.
void ShowWebTab(CQelPhoneManagerDlg& dlg, const TabLayout& tab) {
    const HWND main = dlg.m_hWnd;
    for (int id : kTabs) dlg.CheckDlgButton(id, id == tab.tab ? BST_CHECKED : BST_UNCHECKED);
    CExplorer1* browsers[] = {&dlg.m_homeBrowser, &dlg.m_storeBrowser, &dlg.m_savesBrowser};
    // A tab that is neither home nor store is taken for the saves tab, so a new layout needs its
    // own case here.
    CExplorer1* own = tab.tab == IDC_TAB_HOME    ? &dlg.m_homeBrowser
                        : tab.tab == IDC_TAB_STORE ? &dlg.m_storeBrowser
                                                   : &dlg.m_savesBrowser;
    for (CExplorer1* browser : browsers)
        if (browser != own) browser->MoveWindow(0, 0, 0, 0);
    // right and bottom carry a width and a height, as MoveWindow expects: the store's {0, 90,
    // 1020, 536} reaches down to y = 626, not 536.
    own->MoveWindow(tab.place.left, tab.place.top, tab.place.right, tab.place.bottom);
    for (CListCtrl* list : {&dlg.m_appList, &dlg.m_localSaveList, &dlg.m_netSaveList}) {
        list->MoveWindow(0, 0, 0, 0);
        list->ShowWindow(SW_HIDE);
    }
    own->SetFocus();
    // The home panel may have no window yet, in which case its switch is skipped.
    if (dlg.m_homeDlg->m_hWnd) dlg.m_homeDlg->ShowWindow(tab.homePanel ? SW_SHOW : SW_HIDE);
    ::ShowWindow(::GetDlgItem(main, IDC_BUSY_ANIMATION), SW_HIDE);
    ::ShowWindow(::GetDlgItem(main, IDC_NO_PHONE), SW_HIDE);
    // The fourth argument follows the tab: 0 with the home panel, 1 for the store and saves tabs.
    // The next call passes 0 for all three.
    dsSetDrawItemVisible(main, 1, 1, tab.homePanel ? 0 : 1, 1);
    dsSetDrawItemVisible(main, 5, 5, 0, 1);
    for (int id : tab.shown) ::ShowWindow(::GetDlgItem(main, id), SW_SHOW);
    for (int id : tab.hidden) ::ShowWindow(::GetDlgItem(main, id), SW_HIDE);
}

}  // namespace

// The leading :: picks the free function; without it the member would call itself without end.
std::string CQelPhoneManagerDlg::EncodeUrlUtf8(const std::wstring& text) { return ::EncodeUrlUtf8(text); }

// Switching tabs only arranges windows. No address is loaded, so each browser keeps the page it
// had.
void CQelPhoneManagerDlg::OnHomeTab() { ShowWebTab(*this, kHomeTab); }
void CQelPhoneManagerDlg::OnStoreTab() { ShowWebTab(*this, kStoreTab); }
void CQelPhoneManagerDlg::OnSavesTab() { ShowWebTab(*this, kSavesTab); }

void CQelPhoneManagerDlg::OnHomeBack() { m_homeBrowser.GoBack(); }
void CQelPhoneManagerDlg::OnHomeForward() { m_homeBrowser.GoForward(); }
void CQelPhoneManagerDlg::OnHomeRefresh() { m_homeBrowser.Refresh(); }
// The store and saves history buttons are enabled and disabled by OnCommandStateChangeStore and
// OnCommandStateChangeSaves as the browsers report their history.
void CQelPhoneManagerDlg::OnStoreBack() { m_storeBrowser.GoBack(); }
void CQelPhoneManagerDlg::OnStoreForward() { m_storeBrowser.GoForward(); }
void CQelPhoneManagerDlg::OnSavesBack() { m_savesBrowser.GoBack(); }
void CQelPhoneManagerDlg::OnSavesForward() { m_savesBrowser.GoForward(); }
void CQelPhoneManagerDlg::OnSavesRefresh() { m_savesBrowser.Refresh(); }

// A store start page opened before the phone came is reloaded with its
// device query.
void CQelPhoneManagerDlg::OnStoreRefresh() {
    const CString location = m_storeBrowser.GetLocationURL();
    if (location.Find(L"action=store") > 0)
        OnStoreHomePage();
    else
        m_storeBrowser.Refresh();
}

void CQelPhoneManagerDlg::OnStoreHomePage() { NavigateStore(m_storeBrowser, StorePage::StoreStart); }
void CQelPhoneManagerDlg::OnBigGamesPage() { NavigateStore(m_storeBrowser, StorePage::BigGames); }
void CQelPhoneManagerDlg::OnOnlineGamesPage() { NavigateStore(m_storeBrowser, StorePage::OnlineGames); }
void CQelPhoneManagerDlg::OnCategoryPage() { NavigateStore(m_storeBrowser, StorePage::Categories); }
void CQelPhoneManagerDlg::OnStoreToHome() { NavigateStore(m_storeBrowser, StorePage::StoreStart); }

void CQelPhoneManagerDlg::OnSavesToHome() {
    // The device is null whether or not a phone is connected, so this address does not change with
    // the connection.
    NavigateTo(m_savesBrowser, StorePageAddress(PageHostUrl(), StorePage::SavesStart, nullptr));
}

// Runs for a phone that comes and for one that goes: both browsers leave their current page for a
// start page, and the window returns to the home tab. The state comes from the argument, but the
// identity still comes from g_pDeviceIdentity, which must be set beforehand for the addresses to
// carry it.
void CQelPhoneManagerDlg::SetDevicePages(BOOL connected, _tagDeviceIdentity*) {
    DeviceQuery query;
    const DeviceQuery* device = ConnectedDevice(query, connected);
    NavigateTo(m_homeBrowser, StorePageAddress(PageHostUrl(), StorePage::HomeStart, device));
    NavigateTo(m_storeBrowser, StorePageAddress(PageHostUrl(), StorePage::StoreStart, device));
    // The two home panel buttons take turns: big games with a phone, brand without one.
    if (m_homeDlg->m_hWnd) {
        ::ShowWindow(::GetDlgItem(m_homeDlg->m_hWnd, IDC_HOME_BIG_GAMES), connected ? SW_SHOW : SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_homeDlg->m_hWnd, IDC_HOME_BRAND), connected ? SW_HIDE : SW_SHOW);
    }
    OnHomeTab();
}

// An lParam of 1, as "qel:biggame" sends it, opens the big games page with the device's data; 0
// opens the brand page without it. Another value just brings the store tab forward with its
// present page.
LRESULT CQelPhoneManagerDlg::OnShowGamePage(WPARAM, LPARAM lParam) {
    if (lParam == 1) NavigateStore(m_storeBrowser, StorePage::BigGames);
    if (lParam == 0) NavigateTo(m_storeBrowser, StorePageAddress(PageHostUrl(), StorePage::Brand, nullptr));
    OnStoreTab();
    return 1;
}

void CQelPhoneManagerDlg::OnSearch() {
    CString text;
    GetDlgItemText(IDC_EDIT_SEARCH, text);
    // An empty search leaves both the tab and the page as they are.
    if (text.IsEmpty()) return;
    DeviceQuery query;
    const std::wstring address =
        SearchPageAddress(PageHostUrl(), text.GetString(), ConnectedDevice(query, g_bPhoneConnected));
    // Results appear in the store browser, so its tab is brought forward whichever tab the search
    // was started from.
    OnStoreTab();
    NavigateTo(m_storeBrowser, address);
}
