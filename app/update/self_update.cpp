// The self-update's check and threads: the check after start-up, the
// dialog from the menu, and the setup's download with the download engine
// into "QelDownload\update\QelSetup.exe".
#include <windows.h>
#include <process.h>

#include <memory>
#include <string>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "update/UpdateDlg.h"
#include "main/UserMessages.h"
#include "places/program_places.h"
#include "tasks/engine_transfer.h"
#include "tasks/task_record_lock.h"

namespace {

const int kMaxReply = 4095;
const DWORD kPollMs = 500;
const char kSetupName[] = "QelSetup.exe";

volatile LONG g_downloadsRunning = 0;

std::string Ansi(const std::wstring& text) { return CCommonHelper().WideToAnsi(text.c_str()); }

void PollSetupDownload(HWND dialog, int id, const std::wstring& folder) {
    UpdateSpeedMeter speed;
    for (;;) {
        DownloadEngineTaskInfo info{};
        if (query_task_info(id, &info) != 0) return;
        const std::wstring name = CCommonHelper().AnsiToWide(ReportedName(info).c_str());
        const std::wstring detail = speed.Sample(info.receivedSize, GetTickCount());
        {
            TaskRecordLock hold;
            g_pUpdateTask->filePath = (folder + name).c_str();
            if (const wchar_t* state = EngineStateWord(info.state)) g_pUpdateTask->state = state;
            if (info.state == kEngineFinished) g_pUpdateTask->downloading = 0;
            if (info.totalSize != 0)
                g_pUpdateTask->percent = static_cast<int>(info.completedSize * 100 / info.totalSize);
            if (!detail.empty()) g_pUpdateTask->stateDetail = detail.c_str();
        }
        PostMessageW(dialog, UM_UPDATE_PROGRESS, reinterpret_cast<WPARAM>(g_pUpdateTask), 10);
        Sleep(kPollMs);
    }
}

}  // namespace

UpdateInfo CheckForUpdate() {
    UpdateInfo info;
    try {
        const std::wstring url = ServiceHostUrl(ServiceHost::Api) + L"/pc/qel_helper_update.php";
        CInternetSession session;
        // Asked afresh every time: a cached answer could hide a new version.
        std::unique_ptr<CInternetFile> body(
            session.OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_RELOAD));
        unsigned char reply[kMaxReply];
        int size = 0;
        for (UINT got; size < kMaxReply && (got = body->Read(reply + size, kMaxReply - size)) > 0;)
            size += static_cast<int>(got);
        body->Close();
        session.Close();
        info = ParseUpdateReply(reply, size);
    } catch (const CException&) {
    }
    info.has_update = IsNewerVersion(GetAppFileVersion().GetString(), info.version) ? 1 : 0;
    return info;
}

int SelfUpdateDownloadsRunning() { return static_cast<int>(g_downloadsRunning); }

void CQelPhoneManagerDlg::OnCheckUpdate() {
    CUpdateDlg dialog;
    dialog.DoModal();
}

unsigned __stdcall UpdateCheckThreadProc(void* param) {
    if (CheckForUpdate().has_update == 1) static_cast<CQelPhoneManagerDlg*>(param)->OnCheckUpdate();
    return 0;
}

// The argument is the update dialog's window.
unsigned __stdcall SelfUpdateDownloadThreadProc(void* param) {
    InterlockedIncrement(&g_downloadsRunning);
    HWND dialog = static_cast<HWND>(param);
    const std::wstring folder = ProgramDataFolder(L"update");
    CString url;
    {
        TaskRecordLock hold;
        url = g_pUpdateTask->url;
    }
    int id = 0;
    if (!folder.empty() && CreateTransfer(Ansi(url.GetString()), Ansi(folder), kSetupName, id) == 0) {
        {
            TaskRecordLock hold;
            g_pUpdateTask->downloading = 1;
            g_pUpdateTask->engineTask = id;
        }
        if (start_task(id) == 0) {
            {
                TaskRecordLock hold;
                g_pUpdateTask->filePath = (folder + L"QelSetup.exe").c_str();
            }
            PollSetupDownload(dialog, id, folder);
        }
    }
    InterlockedDecrement(&g_downloadsRunning);
    return 0;
}
