// The backup of game saves: the chooser and the save list, and the thread
// that asks the agent for one game's archive at a time and reports each
// result to the window titled "Tobrelin备份列表".
#include "saves/BackupDlg.h"
#include "helper/CommonHelper.h"
#include "saves/GsvList.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "adb/adb_commands.h"
#include "adb/adb_runner.h"
#include "adb/adb_texts.h"
#include "agent/agent_protocol.h"
#include "saves/backup_texts.h"
#include "device/phone_settings.h"
#include "places/program_places.h"

#include <atomic>
#include <climits>
#include <ctime>
#include <memory>
#include <mutex>

using namespace qel_phone_link;

namespace {

const wchar_t kStartAgent[] = L" shell am start -n com.tobrelin.market/com.tobrelin.market.ui.PcConnect";
const int kStartAgentIdleMs = 2000;
const DWORD kAfterStartMs = 500;
const DWORD kWaitPollMs = 500;
// Beyond the link's own limits: the port forward may wait for adb.
const int kWaitMarginMs = 15000;
// What a game counts as when no result came for it, and the mark of none.
const int kNoResult = -1;
const int kNotAnswered = INT_MIN;

std::atomic<int> g_bBackupWaiting{0};
std::atomic<int> g_nBackupResult{kNotAnswered};
// One backup at a time: a later one waits for the earlier to end.
std::mutex g_backupRun;

struct BackupJob {
    CQelPhoneManagerDlg* main;
    std::vector<_tagTaskInfo> games;
};

void TellSaveList(UINT message, LPARAM lParam) {
    if (HWND list = FindWindowW(nullptr, kSaveListTitle)) SendMessageW(list, message, 0, lParam);
}

// Every request the link could send ends within its connect and reply
// limits; the wait ends a little after.
int BackupWaitMs() { return AgentConnectMs() + AgentReplyMs() + kWaitMarginMs; }

// Creates an empty file under the first free name, so that no other backup
// takes the name before the archive arrives.
std::wstring ReserveArchive(const std::wstring& folder) {
    const unsigned long seconds = static_cast<unsigned long>(time(nullptr));
    return folder + FreeArchiveName(seconds, [&](const std::wstring& name) {
               HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
               if (file == INVALID_HANDLE_VALUE) return true;
               CloseHandle(file);
               return false;
           });
}

// A reserved name that got no archive leaves nothing behind.
void DropEmptyArchive(const std::string& path) {
    const std::wstring wide = CCommonHelper().MultiToWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow == 0 &&
        data.nFileSizeHigh == 0)
        DeleteFileW(wide.c_str());
}

// One game: the request, then its result; kNotAnswered when none came.
int BackupGame(CQelPhoneManagerDlg* main, const _tagTaskInfo& game) {
    g_nBackupResult = kNotAnswered;
    g_bBackupWaiting = 1;
    const std::string package = CCommonHelper().WideToMulti(game.packageName.GetString());
    if (main->BackupOneGame(package) != 1) {
        g_bBackupWaiting = 0;
        return kNotAnswered;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(BackupWaitMs());
    while (g_bBackupWaiting && GetTickCount64() < deadline) Sleep(kWaitPollMs);
    g_bBackupWaiting = 0;
    return g_nBackupResult;
}

}  // namespace

void CQelPhoneManagerDlg::ShowBackupChooser() {
    CBackupDlg chooser(this);
    chooser.DoModal();
}

LRESULT CQelPhoneManagerDlg::OnShowBackupList(WPARAM, LPARAM) {
    CGsvList list(this);
    list.DoModal();
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnBackupSelected(WPARAM, LPARAM) {
    auto* job = new BackupJob{this, g_vecBackupPicks};
    if (!StartDetachedThread(BackupThreadProc, job)) delete job;
    return 0;
}

// A result that nobody waits for (its wait already over) is dropped, so it
// cannot end the wait of a later game.
LRESULT CQelPhoneManagerDlg::OnBackupResult(WPARAM, LPARAM lParam) {
    if (!g_bBackupWaiting) return 0;
    g_nBackupResult = static_cast<int>(lParam);
    g_bBackupWaiting = 0;
    TellSaveList(UM_BACKUP_ITEM_DONE, lParam);
    return 0;
}

unsigned __stdcall BackupThreadProc(void* param) {
    const std::unique_ptr<BackupJob> job(static_cast<BackupJob*>(param));
    std::lock_guard<std::mutex> hold(g_backupRun);
    for (const _tagTaskInfo& game : job->games) {
        const int result = BackupGame(job->main, game);
        if (result != kBackupDone) DropEmptyArchive(g_strSaveArchivePath);
        // No answer at all is a failure too: the list counts every game.
        if (result == kNotAnswered) TellSaveList(UM_BACKUP_ITEM_DONE, kNoResult);
    }
    TellSaveList(UM_BACKUP_ALL_DONE, 0);
    return 0;
}

int CQelPhoneManagerDlg::BackupOneGame(const std::string& packageName) {
    CCommonHelper helper;
    const std::wstring folder = ProgramDataFolder(L"gsvfile");
    if (folder.empty()) return 0;
    // The name goes to the agent as the request's content only; one that
    // cannot be a package is not asked for.
    if (!IsPackageName(packageName)) return 0;
    const std::wstring adb = helper.GetAdbPath();
    if (!adb.empty()) {
        int errorClass = 0;
        std::string output;
        RunAdbCommand((adb + kStartAgent).c_str(), &errorClass, &output, kStartAgentIdleMs);
    }
    Sleep(kAfterStartMs);
    AdbBroadcastAgentRestart();
    const std::wstring archive = ReserveArchive(folder);
    g_strSaveArchivePath = helper.WideToMulti(archive);
    SendAgentRequest(AgentRequestLine(AgentEvent::kGetGsvFile, packageName));
    return 1;
}
