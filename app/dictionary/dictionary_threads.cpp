// The game dictionary's worker threads and what the main window does with
// their messages: pages are loaded after every app list, fetched from the
// web service once per run, and matched to the installed apps by package.
#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "helper/detached_thread.h"
#include "dictionary/game_dictionary.h"
#include "dictionary/game_dictionary_download.h"
#include "device/phone_link_state.h"

#include <vector>

namespace {

// True for the one caller that asks the web service in this run.
bool FirstDownloadRequest() { return g_bDictionaryDownloadRequested.exchange(1) == 0; }

void ClearDictionary() {
    std::lock_guard<std::mutex> hold(g_lockDictionary);
    g_mapGameDictionary.clear();
}

}  // namespace

void CQelPhoneManagerDlg::StartDictionaryLoad() { StartDetachedThread(DictionaryLoadThreadProc, this); }

void CQelPhoneManagerDlg::StartDictionaryDownload() { StartDetachedThread(DictionaryDownloadThreadProc, this); }

LRESULT CQelPhoneManagerDlg::OnDictionaryDownload(WPARAM, LPARAM) {
    StartDictionaryDownload();
    return 1;
}

unsigned __stdcall DictionaryLoadThreadProc(void*) {
    const HWND main = FindWindowW(nullptr, kMainWindowTitle);
    const std::wstring folder = DictionaryFolder();
    if (folder.empty()) return 0;
    const std::wstring appsys = folder + L"appsys.dat";
    if (!CCommonHelper().FileExists(appsys.c_str())) {
        if (FirstDownloadRequest() && main) PostMessageW(main, UM_DICT_DOWNLOAD, 0, 0);
        return 0;
    }
    const int pages = ReadDictionaryPageCount(appsys);
    ClearDictionary();
    for (int k = 1; k <= pages; ++k) {
        const std::string page = ReadDictionaryPage(folder + L"appinfo" + std::to_wstring(k) + L".dat");
        std::map<std::string, std::string> rows;
        if (page.empty() || !AddDictionaryPage(page, rows)) continue;
        std::lock_guard<std::mutex> hold(g_lockDictionary);
        g_mapGameDictionary.insert(rows.begin(), rows.end());
    }
    if (main) PostMessageW(main, UM_DICT_LOADED, 0, 0);
    return 0;
}

unsigned __stdcall DictionaryDownloadThreadProc(void* param) {
    ClearDictionary();
    const std::wstring folder = DictionaryFolder();
    if (folder.empty()) return 0;
    CCommonHelper().DownloadGameDictionary(DictionaryFirstPageUrl(), folder + L"appinfo1.dat");
    static_cast<CQelPhoneManagerDlg*>(param)->StartDictionaryLoad();
    return 0;
}

// Rows are told after the look-up, with neither lock held.
LRESULT CQelPhoneManagerDlg::OnDictionaryLoaded(WPARAM, LPARAM) {
    CCommonHelper helper;
    std::vector<size_t> changed;
    {
        std::lock_guard<std::mutex> dictionary(g_lockDictionary);
        std::lock_guard<std::mutex> apps(g_lockApps);
        for (size_t i = 0; i < g_vecApps.size(); ++i) {
            const auto hit = g_mapGameDictionary.find(helper.WideToMulti(g_vecApps[i].packageName.GetString()));
            if (hit == g_mapGameDictionary.end()) continue;
            g_vecApps[i].dataPaths = helper.MultiToWide(hit->second).c_str();
            changed.push_back(i);
        }
    }
    for (size_t i : changed) PostMessage(UM_APP_ROW_CHANGED, 0, static_cast<LPARAM>(i));
    if (FirstDownloadRequest()) PostMessage(UM_DICT_DOWNLOAD, 0, 0);
    return 0;
}
