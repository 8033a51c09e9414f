// The download of one task row: its thread drives one transfer of the
// download engine and reports every 500 ms; its icon thread fetches the
// row's icon. Both work on the task's own record, which lives as long as the
// program; the handlers copy from it into the row with the same task id.
#include <windows.h>

#include <string>

#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/lasting_lock.h"
#include "tasks/QelListDlg.h"
#include "tasks/download_command.h"
#include "tasks/download_folder.h"
#include "places/folders.h"
#include "tasks/download_progress.h"
#include "tasks/engine_transfer.h"
#include "statistics/download_statistics.h"
#include "tasks/task_record_lock.h"

namespace {

// DownloadPoller's connecting limit counts polls, so a change here also changes how long a
// transfer may keep connecting.
const DWORD kPollMs = 500;

LastingLock& RecordLock() {
    static LastingLock lock;
    return lock;
}

// Bytes in the ANSI code page; characters it lacks become "_", so a file
// name stays one plain name.
std::string Ansi(const std::wstring& text, bool fileName = false) {
    if (text.empty()) return std::string();
    const char* fallback = fileName ? "_" : nullptr;
    // With length -1 the count includes the closing null, hence the string of n - 1 characters; n
    // is 0 on failure, which gives an empty string.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, fallback, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, fallback, nullptr);
    return out;
}

void ReportResult(const _tagTaskInfo& task, const DownloadPoller& poller, int result) {
    CCommonHelper helper;
    auto number = [](unsigned long long value) { return CString(std::to_wstring(value).c_str()); };
    // Fields count by position, so the empty one must stay. The peak speed goes from bytes per
    // millisecond to bytes per second; the mean divides by the seconds plus one, so 10000000 bytes
    // in 9 s give 1000000 and a short transfer does not divide by zero.
    PostStatisticsFields({L"404", NowText(), task.url, task.name, number(poller.totalSize()),
                          number(poller.downloadSeconds()), result ? L"1" : L"0", L"", number(poller.pauseCount()),
                          number(poller.highestSpeed() * 1000),
                          number(poller.receivedBeforeReport() / (poller.downloadSeconds() + 1ull)), task.packageName,
                          helper.MultiToWide(g_strStatChannel).c_str(), L"1", g_strAppVersion});
}

// Writes one poll's changes under the lock that OnDownloadProgress holds while copying, so a row
// cannot mix the state of one poll with the percent of another. What the outcome leaves unset
// keeps its old value.
void Apply(_tagTaskInfo& task, const PollOutcome& outcome, const std::wstring& filePath) {
    TaskRecordLock hold;
    task.filePath = filePath.c_str();
    if (outcome.state) task.state = outcome.state;
    if (outcome.setPercent) task.percent = outcome.percent;
    if (outcome.setDetail) task.stateDetail = outcome.detail.c_str();
    if (outcome.finished) task.downloading = 0;
}

// Follows the transfer until the engine no longer answers for its id. A finished or failed state
// does not end the loop, so a transfer started again under the same id is still followed, with the
// same poller and its running totals.
void PollTransfer(_tagTaskInfo& task, int id, const std::wstring& folder) {
    DownloadPoller poller;
    for (;;) {
        DownloadEngineTaskInfo info{};
        if (query_task_info(id, &info) != 0) return;
        const std::string reported = ReportedName(info);
        EnginePoll poll;
        poll.state = info.state;
        poll.total = info.totalSize;
        poll.received = info.receivedSize;
        poll.completed = info.completedSize;
        poll.now = GetTickCount();
        PollOutcome outcome = poller.Poll(poll);
        // The restart keeps the id, so the record and this loop go on unchanged.
        if (outcome.restart) {
            stop_task(id);
            start_task(id);
        }
        Apply(task, outcome, folder + CCommonHelper().AnsiToWide(reported.c_str()));
        if (outcome.report >= 0) ReportResult(task, poller, outcome.report);
        // Posting does not wait for the window's thread. The message carries the record and not a
        // copy, so a handler that runs late takes the newest values; the task id finds the row.
        if (HWND main = FindWindowW(nullptr, kMainWindowTitle))
            PostMessageW(main, UM_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(&task), task.taskId);
        Sleep(kPollMs);
    }
}

}  // namespace

TaskRecordLock::TaskRecordLock() { RecordLock().Enter(); }
TaskRecordLock::~TaskRecordLock() { RecordLock().Leave(); }

void CQelPhoneManagerDlg::StartDownloadEngine() { init(0); }

unsigned __stdcall DownloadThreadProc(void* param) {
    _tagTaskInfo& task = *static_cast<_tagTaskInfo*>(param);
    const std::wstring folder = DownloadFolder();
    if (folder.empty()) return 0;
    if (!IsFolder(folder)) {
        MessageBoxW(FindWindowW(nullptr, kMainWindowTitle), L"保存路径不存在,请重新设置!", kMainWindowTitle,
                    MB_OK | MB_ICONWARNING);
        return 0;
    }
    // The name and type come from outside: the file stays one plain name
    // inside the folder.
    const std::wstring fileName = DownloadFileName(task.name.GetString(), task.type.GetString());
    int id = 0;
    // Only the file name gets the "_" fallback; address and folder use the code page's default
    // character.
    if (CreateTransfer(Ansi(task.url.GetString()), Ansi(folder), Ansi(fileName, true), id) != 0) return 0;
    {
        // The id must be in the record before the first progress message, because the handler
        // copies it into the row and stops the transfer by it.
        TaskRecordLock hold;
        task.downloading = 1;
        task.engineTask = id;
    }
    if (start_task(id) != 0) return 0;
    {
        TaskRecordLock hold;
        // The planned path holds until the first poll, when Apply replaces it with the folder plus
        // the name the engine reports.
        task.filePath = (folder + fileName).c_str();
    }
    PollTransfer(task, id, folder);
    return 0;
}

// Copies into the row just the fields that the download thread writes; the rest of the row stays
// as it is. The lock covers the copying and ends before the engine calls and the file writer.
LRESULT CQelPhoneManagerDlg::OnDownloadProgress(WPARAM wParam, LPARAM lParam) {
    const _tagTaskInfo* task = reinterpret_cast<const _tagTaskInfo*>(wParam);
    if (!task) return 0;
    CString state;
    int engineTask;
    bool hasRow = false;
    {
        TaskRecordLock hold;
        hasRow = m_listDlg->ChangeTaskRows(static_cast<int>(lParam), [task](_tagTaskInfo& item) {
            item.downloading = task->downloading;
            item.filePath = task->filePath;
            item.engineTask = task->engineTask;
            item.state = task->state;
            item.stateDetail = task->stateDetail;
            item.percent = task->percent;
        });
        // Taken out under the lock, so the decisions below rest on one consistent pair.
        state = task->state;
        engineTask = task->engineTask;
    }
    // A row removed meanwhile took its transfer with it.
    const bool failed = state.Find(L"下载失败") >= 0, finished = state.Find(L"下载完成") >= 0;
    // The state is matched by part of its text, as a finished row reads "下载完成,等待安装". Both results
    // stop the transfer, but only a finished one is deleted from the engine.
    if (hasRow && (failed || finished)) {
        stop_task(engineTask);
        if (finished) delete_task(engineTask);
        m_listDlg->StartTaskFileWriter();
    }
    return 0;
}
