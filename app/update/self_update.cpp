// The self-update's check and threads: the check after start-up, the
// dialog from the menu, and the setup's download with the download engine
// into "QelDownload\update\QelSetup.exe".
#include <windows.h>
#include <process.h>

#include <memory>
#include <string>

#include "helper/CommonHelper.h"
#include "helper/detached_thread.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "update/UpdateDlg.h"
#include "main/UserMessages.h"
#include "places/program_places.h"
#include "tasks/engine_transfer.h"
#include "tasks/task_record_lock.h"
#include "update/self_update_session.h"

namespace {

const int kMaxReply = 4095;
const DWORD kPollMs = 500;
const wchar_t kSetupName[] = L"QelSetup.exe";

// Goes up before a thread is made and comes down once for it, either as the thread ends or when
// none could be made. Both sides use Interlocked calls because they run on different threads.
volatile LONG g_downloadsRunning = 0;

std::string Ansi(const std::wstring& text) { return CCommonHelper().WideToAnsi(text.c_str()); }

// Until a query fails or the dialog ends the session.
void PollSetupDownload(SelfUpdateSession& session, int id, const std::wstring& folder) {
    UpdateSpeedMeter speed;
    do {
        DownloadEngineTaskInfo info{};
        if (query_task_info(id, &info) != 0) return;
        const std::wstring name = CCommonHelper().AnsiToWide(ReportedName(info).c_str());
        // The meter is local to this loop, so only this thread touches it and it needs no lock.
        const std::wstring detail = speed.Sample(info.receivedSize, GetTickCount());
        {
            TaskRecordLock hold;
            // The engine's reported name replaces the one DownloadSetup wrote, from the first poll
            // on.
            g_pUpdateTask->filePath = (folder + name).c_str();
            if (const wchar_t* state = EngineStateWord(info.state)) g_pUpdateTask->state = state;
            // Finishing does not leave the loop: polling goes on until the dialog ends the session
            // or a query fails.
            if (info.state == kEngineFinished) g_pUpdateTask->downloading = 0;
            // While the total is still 0 the old percentage stays, which also avoids a division by
            // zero. 30 of 120 bytes give 3000 / 120 = 25.
            if (info.totalSize != 0)
                g_pUpdateTask->percent = static_cast<int>(info.completedSize * 100 / info.totalSize);
            // The first sample has nothing to compare with and comes back empty, so the earlier
            // text is kept.
            if (!detail.empty()) g_pUpdateTask->stateDetail = detail.c_str();
        }
        // Posted, not sent: End makes the dialog wait for this thread, and a sent message would
        // make each wait for the other.
        PostMessageW(session.Dialog(), UM_UPDATE_PROGRESS, reinterpret_cast<WPARAM>(g_pUpdateTask), 10);
    } while (!session.PauseUnlessEnded(kPollMs));
}

void DownloadSetup(SelfUpdateSession& session) {
    const std::wstring folder = ProgramDataFolder(L"update");
    CString url;
    {
        TaskRecordLock hold;
        // Copied under the lock, so that the engine call below runs without holding it.
        url = g_pUpdateTask->url;
    }
    int id = 0;
    if (folder.empty() || CreateTransfer(Ansi(url.GetString()), Ansi(folder), Ansi(kSetupName), id) != 0) return;
    {
        TaskRecordLock hold;
        g_pUpdateTask->downloading = 1;
        g_pUpdateTask->engineTask = id;
    }
    // Nothing to release on false: an ended session has already released the transfer, and one the
    // engine would not start stays stored for End to release.
    if (!session.Start(id)) return;
    {
        TaskRecordLock hold;
        g_pUpdateTask->filePath = (folder + kSetupName).c_str();
    }
    PollSetupDownload(session, id, folder);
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
        // One Read may return only part of the reply, so this goes on until it gives 0 or the
        // buffer is full.
        for (UINT got; size < kMaxReply && (got = body->Read(reply + size, kMaxReply - size)) > 0;)
            size += static_cast<int>(got);
        body->Close();
        session.Close();
        info = ParseUpdateReply(reply, size);
    } catch (const CException&) {
    }
    // After an exception the version is still empty, which IsNewerVersion never takes as newer, so
    // a failed check ends as "no update".
    info.has_update = IsNewerVersion(GetAppFileVersion().GetString(), info.version) ? 1 : 0;
    return info;
}

int SelfUpdateDownloadsRunning() { return static_cast<int>(g_downloadsRunning); }

void CQelPhoneManagerDlg::OnCheckUpdate() {
    CUpdateDlg dialog;
    dialog.DoModal();
}

unsigned __stdcall UpdateCheckThreadProc(void* param) {
    // Called directly, so the dialog opens on this thread, which ends only after the dialog
    // closes.
    if (CheckForUpdate().has_update == 1) static_cast<CQelPhoneManagerDlg*>(param)->OnCheckUpdate();
    return 0;
}

void StartSelfUpdateDownload(const std::shared_ptr<SelfUpdateSession>& session) {
    InterlockedIncrement(&g_downloadsRunning);
    // A thread argument is one plain pointer, so the reference travels in a heap copy. The thread
    // owns it only if it was started; otherwise it is deleted here.
    auto* held = new std::shared_ptr<SelfUpdateSession>(session);
    if (StartDetachedThread(&SelfUpdateDownloadThreadProc, held)) return;
    delete held;
    InterlockedDecrement(&g_downloadsRunning);
    // Without this, End would wait out its whole bound for a thread that does not exist.
    session->ThreadEnded();
}

void DiscardSetupDownload() {
    const std::wstring setup = ProgramDataPath(L"update") + kSetupName;
    const std::string narrow = Ansi(setup);
    delete_tempfile(narrow.c_str(), static_cast<int>(narrow.size()));
    DeleteFileW(setup.c_str());
}

// The argument is the session's own reference, which the thread releases.
unsigned __stdcall SelfUpdateDownloadThreadProc(void* param) {
    // Keeps the session alive until this procedure returns, even if the dialog has let go of its
    // own reference.
    std::unique_ptr<std::shared_ptr<SelfUpdateSession>> held(static_cast<std::shared_ptr<SelfUpdateSession>*>(param));
    DownloadSetup(**held);
    // Counted out before the dialog learns of the end, so a closed dialog
    // never leaves a download counted.
    InterlockedDecrement(&g_downloadsRunning);
    (*held)->ThreadEnded();
    return 0;
}
