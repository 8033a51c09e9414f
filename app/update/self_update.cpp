// The self-update's check and threads: the check after start-up, the
// dialog from the menu, and the setup's download with the download engine
// into "QelDownload\update\QelSetup.exe".
#include <windows.h>
#include <process.h>

#include <memory>
#include <string>

#include "main/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "update/UpdateDlg.h"
#include "main/UserMessages.h"
#include "download_engine.h"
#include "tasks/task_record_lock.h"

namespace {

const int kMaxReply = 4095;
const DWORD kPollMs = 500;
const char kSetupName[] = "QelSetup.exe";

volatile LONG g_downloadsRunning = 0;

std::string Ansi(const std::wstring& text) { return CCommonHelper().WideToAnsi(text.c_str()); }

bool EnsureFolder(const std::wstring& path) {
    CreateDirectoryW(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "<program folder>\QelDownload\update\", empty when it cannot be made.
std::wstring UpdateFolder() {
    wchar_t program[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program);
    folder.erase(folder.rfind(L'\\') + 1);
    for (const wchar_t* level : {L"QelDownload\\", L"update\\"}) {
        folder += level;
        if (!EnsureFolder(folder)) return {};
    }
    return folder;
}

int CreateTransfer(const std::string& url, const std::string& folder, int& id) {
    auto length = [](const std::string& s) { return static_cast<int>(s.size()); };
    const int nameLength = static_cast<int>(sizeof kSetupName - 1);
    if (create_continued_task(url.c_str(), length(url), nullptr, 0, nullptr, 0, folder.c_str(), length(folder),
                              kSetupName, nameLength, &id) == 0)
        return 0;
    return create_new_task(url.c_str(), length(url), nullptr, 0, nullptr, 0, folder.c_str(), length(folder),
                           kSetupName, nameLength, &id);
}

const wchar_t* StateText(int state) {
    switch (state) {
        case kEngineConnecting: return L"正在连接";
        case kEngineDownloading: return L"正在下载";
        case kEnginePaused: return L"下载暂停";
        case kEngineFinished: return L"下载完成";
        case kEngineFailed: return L"下载失败";
        default: return nullptr;
    }
}

void PollSetupDownload(HWND dialog, int id, const std::wstring& folder) {
    UpdateSpeedMeter speed;
    for (;;) {
        DownloadEngineTaskInfo info{};
        if (query_task_info(id, &info) != 0) return;
        const int nameLength = info.nameLength > 0 && info.nameLength <= static_cast<int>(sizeof info.name)
                                   ? info.nameLength
                                   : 0;
        const std::wstring name = CCommonHelper().AnsiToWide(std::string(info.name, nameLength).c_str());
        const std::wstring detail = speed.Sample(info.receivedSize, GetTickCount());
        {
            TaskRecordLock hold;
            g_pUpdateTask->filePath = (folder + name).c_str();
            if (const wchar_t* state = StateText(info.state)) g_pUpdateTask->state = state;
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
    const std::wstring folder = UpdateFolder();
    CString url;
    {
        TaskRecordLock hold;
        url = g_pUpdateTask->url;
    }
    int id = 0;
    if (!folder.empty() && CreateTransfer(Ansi(url.GetString()), Ansi(folder), id) == 0) {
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
