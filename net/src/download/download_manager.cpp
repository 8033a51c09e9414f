// The task list, history, jobs and change notices of the download
// managers; the engine operations of the first manager are in
// xl_download.cpp, the host call-backs in download_host_calls.cpp.
#include "QelNet.h"

#include "QelUtils.h"
#include "core/counter_lock.h"
#include "core/module_folder.h"
#include "download/safe_names.h"
#include "download/xl_engine.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <new>

using namespace qel_net;
using QelDownloadSpace::_QelDownloadTask;

// Keeps running and finished downloads in two maps and turns requests into jobs that run later. A
// public call checks its input and posts a job with a task id or a history row; the task handlers
// take m_taskJobLock and ask TaskIsOpen again before they act. A status thread polls about once a
// second and hands the collected notices to the host's call-back. A finished download enters the
// history and leaves the list through jobs too. Tasks, history, notices and thread handles have
// separate locks, and StopWork must end the threads before the maps are saved.
QelDownloadManager* QelDownloadManager::m_pDownloadManager = nullptr;

namespace {

const UINT kNoticeDownload = 2027;

std::once_flag g_idSeed;
volatile LONG g_nextId = 0;

// The random seed is drawn once, however many threads ask first, and each call then takes the next
// number atomically: a seed of 500 gives 501, then 502.
int NextTaskId() {
    std::call_once(g_idSeed, [] { g_nextId = QelUtilsBase::QelBaseRand(); });
    return InterlockedIncrement(&g_nextId);
}

}  // namespace

// ---- singleton, construction, destruction ----

QelDownloadManager* QelDownloadManager::GetDownloadInstance() {
    // A failed allocation gives null instead of an exception, so callers have to check the result.
    if (!m_pDownloadManager) m_pDownloadManager = new (std::nothrow) QelDownloadManager;
    return m_pDownloadManager;
}

void QelDownloadManager::ReleaseDownloadInstance() {
    delete m_pDownloadManager;
    m_pDownloadManager = nullptr;
}

// The cancel event is manual-reset, so one SetEvent releases every waiter and stays visible to
// later waits. Start comes after all members are set, because the job handlers use the locks and
// m_hCancel.
QelDownloadManager::QelDownloadManager()
    : m_setting{},
      m_tasksLock(0),
      m_noticeCallBack(nullptr),
      m_noticesLock(0),
      m_historyLock(0),
      m_hStatusThread(nullptr),
      m_hStatusStop(nullptr),
      m_hCancel(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_singleFileLock(0) {
    Start(0);
}

// Runs from the destructors of both manager classes, so it has to bear a second call: by then the
// status thread handle is null and the list of single-file threads is empty.
void QelDownloadManager::StopWork() {
    // Set before Stop, so that an _AddTask job in its one-second wait returns at once.
    if (m_hCancel) SetEvent(m_hCancel);
    Stop();
    if (m_hStatusThread) {
        SetEvent(m_hStatusStop);
        // The thread works on this object through a plain pointer, so the wait has no time limit:
        // the object must not go first.
        WaitForSingleObject(m_hStatusThread, INFINITE);
        CloseHandle(m_hStatusThread);
        m_hStatusThread = nullptr;
    }
    std::vector<HANDLE> threads;
    {
        CounterLock hold(&m_singleFileLock);
        // The handles are taken out under the lock but waited for without it, so TrackThread is
        // not blocked while a download winds down.
        threads.swap(m_singleFileThreads);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

QelDownloadManager::~QelDownloadManager() {
    StopWork();
    if (m_hStatusStop) CloseHandle(m_hStatusStop);
    m_hStatusStop = nullptr;
    // The engine is shut down on its own thread, by a message. The wait happens only if the
    // message was posted, and it is bounded so that a hanging engine cannot hold up the exit for
    // good.
    if (m_xunlei.m_hThread && m_xunlei.m_initialised &&
        PostThreadMessageW(m_xunlei.m_threadId, kXLEngineUninit, 0, 0))
        WaitForSingleObject(m_xunlei.m_hReady, kXLEngineBoundMs);
    // Saved after StopWork, when the job handlers and the status thread no longer change the maps.
    SaveDownloadTaskList();
    if (m_hCancel) CloseHandle(m_hCancel);
    m_hCancel = nullptr;
}

// The manager owns the handle from here on: StopWork waits for the thread and closes it.
void QelDownloadManager::TrackThread(HANDLE thread) {
    CounterLock hold(&m_singleFileLock);
    m_singleFileThreads.push_back(thread);
}

// ---- public methods ----

int QelDownloadManager::AddDownloadTask(const wchar_t* link) {
    if (!link || !link[0]) return -1;
    QelDownloadSpace::QelDownLoadInfo info = {};
    QelUtilsDownload parser;
    if (!parser.ParseQelDownloadUrl(link, &info)) return -2;
    // The settings are read on first need; an empty SavePath means they have not been loaded yet.
    if (!m_setting.SavePath[0] && !QelUtilsBase::ReadDownConfig(&m_setting)) return -3;
    _QelDownloadTask task(info.name, info.url);
    const std::wstring target = std::wstring(m_setting.SavePath) + L"\\" + UrlLastPart(info.url);
    // Copies at most 259 characters and always ends the text with a zero. The path here is the
    // full file, not a folder, which GetDownloadFileName tells apart by the last character.
    lstrcpynW(task.path, target.c_str(), 260);
    // The engine is prepared before the task is listed, so a failure here leaves no entry behind.
    if (!PrepareDownload(1)) return -4;
    task.seed = NextTaskId();
    // The task must be in the map before its job is posted: _AddTask drops an id that TaskIsOpen
    // does not find.
    InsertTask(task);
    if (!PostJob(QelJobAddTask, task.seed, 0, nullptr)) return -5;
    QelUtilsBase::NoticeQelDownload(kNoticeDownload, 0, 0, 1);
    return task.seed;
}

// History jobs carry the row itself, and the entry is looked up only when the job runs.
int QelDownloadManager::PostRowJob(int kind, int row) { return row < 0 ? 0 : PostJob(kind, 0, row, nullptr); }

// The job carries the id of the task in the row now: rows that move before it
// runs change nothing.
int QelDownloadManager::PostRowTaskJob(int kind, int row) {
    return row < 0 ? 0 : PostTaskJob(kind, FindTaskByRow(row));
}

int QelDownloadManager::PostTaskJob(int kind, int id) { return TaskIsOpen(id) ? PostJob(kind, 0, id, nullptr) : 0; }

int QelDownloadManager::StartDownloadTask(int row) { return PostRowTaskJob(QelJobStartTask, row); }
int QelDownloadManager::PauseDownloadTask(int row) { return PostRowTaskJob(QelJobPauseTask, row); }
int QelDownloadManager::RemoveDownloadTask(int row) { return PostRowTaskJob(QelJobStopTask, row); }
// A task is found by its id, whether or not the host has given it a row.
int QelDownloadManager::StartDownloadTask1(int id) { return PostTaskJob(QelJobStartTask, id); }
int QelDownloadManager::PauseDownloadTask1(int id) { return PostTaskJob(QelJobPauseTask, id); }
int QelDownloadManager::RemoveDownloadTask1(int id) { return PostTaskJob(QelJobStopTask, id); }
int QelDownloadManager::RemoveDownloadHistory(int row) { return PostRowJob(QelJobRemoveHistory, row); }
int QelDownloadManager::InstallDownloadHistory(int row) { return PostRowJob(QelJobInstallHistory, row); }

void QelDownloadManager::SetChangeNoticeCallBack(ChangeNoticeCallBack callBack) {
    // The first call-back stays for the life of the manager; null and later ones are ignored.
    if (!m_noticeCallBack && callBack) m_noticeCallBack = callBack;
}

const wchar_t* QelDownloadManager::ParseChangeNoticeStatus() { return nullptr; }

// ---- task map helpers ----

bool QelDownloadManager::CopyTask(int id, _QelDownloadTask& copy) {
    CounterLock hold(&m_tasksLock);
    auto found = m_tasks.find(id);
    if (found == m_tasks.end()) return false;
    copy = found->second;
    return true;
}

// An id that is already listed keeps its old entry, and the result is 0.
int QelDownloadManager::InsertTask(const _QelDownloadTask& task) {
    CounterLock hold(&m_tasksLock);
    return m_tasks.emplace(task.seed, task).second ? 1 : 0;
}

void QelDownloadManager::SetTaskStatus(int id, QelDownloadSpace::_QelDownloadStatus status) {
    CounterLock hold(&m_tasksLock);
    auto found = m_tasks.find(id);
    if (found != m_tasks.end()) found->second.status = status;
}

bool QelDownloadManager::TaskIsOpen(int id) {
    CounterLock hold(&m_tasksLock);
    return m_tasks.count(id) && !m_closedTasks.count(id);
}

// True only for the first close of a listed id, which lets _StopTask run StopDownload once even if
// several removals are queued. The entry itself stays in m_tasks.
bool QelDownloadManager::CloseTask(int id) {
    CounterLock hold(&m_tasksLock);
    return m_tasks.count(id) && m_closedTasks.insert(id).second;
}

int QelDownloadManager::FindTaskByRow(int row) {
    CounterLock hold(&m_tasksLock);
    for (const auto& entry : m_tasks)
        if (entry.second.listRow == row) return entry.first;
    return -1;
}

// An id that is not listed gives the number of tasks: with three tasks the positions are 0 to 2
// and a missing id gives 3.
int QelDownloadManager::PositionOfTask(int id) {
    CounterLock hold(&m_tasksLock);
    int position = 0;
    for (const auto& entry : m_tasks) {
        if (entry.first == id) return position;
        ++position;
    }
    return position;
}

void QelDownloadManager::AddChangeNoticeData(int id, int row, unsigned int crc,
                                             QelDownloadSpace::_QelDownloadChangeStatus status,
                                             QelDownloadSpace::_QelDownloadChangeType type) {
    CounterLock hold(&m_noticesLock);
    m_notices.push_back({type, status, crc, id, row});
}

void QelDownloadManager::SendChangeNotices() {
    std::vector<QelDownloadSpace::_QelDownloadChangeData> batch;
    {
        CounterLock hold(&m_noticesLock);
        // The swap empties the shared list under the lock, and the call-back runs after it is
        // released, so the host's code can cause new notices without waiting on itself. The array
        // is valid only during the call.
        batch.swap(m_notices);
    }
    if (m_noticeCallBack && !batch.empty()) m_noticeCallBack(batch.data(), static_cast<int>(batch.size()));
}

// ---- job handlers ----

// A task removed in the meantime is neither announced nor started.
int QelDownloadManager::_AddTask(int id) {
    {
        // This lock ends with the inner block: a std::mutex cannot be taken twice by one thread,
        // and _StartTask takes it again. Other task jobs can also run during the wait.
        std::lock_guard<std::mutex> job(m_taskJobLock);
        if (!TaskIsOpen(id)) return 0;
        AddChangeNoticeData(id, -1, 0, QelDownloadSpace::QelChangeAdded, QelDownloadSpace::QelChangeTaskList);
    }
    // The host gets a second to give the task its row; shutdown cuts it short.
    if (WaitForSingleObject(m_hCancel, 1000) == WAIT_OBJECT_0) return 0;
    return _StartTask(id);
}

// The check and the start share one lock, so a removal cannot slip in between. This also covers a
// task removed while _AddTask was waiting.
int QelDownloadManager::_StartTask(int id) {
    std::lock_guard<std::mutex> job(m_taskJobLock);
    return TaskIsOpen(id) ? StartDownload(id) : 0;
}

int QelDownloadManager::_PauseTask(int id) {
    std::lock_guard<std::mutex> job(m_taskJobLock);
    if (TaskIsOpen(id)) PauseDownload(id);
    return 0;
}

// The removal closes the task first: no later job starts it again.
int QelDownloadManager::_StopTask(int id) {
    std::lock_guard<std::mutex> job(m_taskJobLock);
    if (CloseTask(id)) StopDownload(id);
    return 0;
}

int QelDownloadManager::_InstallTask(int id) {
    std::lock_guard<std::mutex> job(m_taskJobLock);
    if (!TaskIsOpen(id)) return 0;
    // DownloadIsSuccessful gets a pointer into the map and writes to the entry, so the lock is
    // held across the call. The 0 leaves out the statistics.
    CounterLock hold(&m_tasksLock);
    auto found = m_tasks.find(id);
    if (found == m_tasks.end()) return 0;
    found->second.status = QelDownloadSpace::QelDownStatusFinished;
    DownloadIsSuccessful(&found->second, 0);
    return 1;
}

int QelDownloadManager::_AddHistory(_QelDownloadTask* task) {
    // The job carries its own copy of the finished task.
    std::unique_ptr<_QelDownloadTask> owned(task);
    if (!task) return 0;
    // The old row belonged to the task list; kept, it could match a search by row in the history.
    task->listRow = -1;
    {
        CounterLock hold(&m_historyLock);
        // The history is keyed by the file's checksum, so downloading the same content twice
        // leaves one entry and sends no second notice.
        if (!m_history.emplace(task->crc, *task).second) return 0;
    }
    AddChangeNoticeData(-1, -1, task->crc, QelDownloadSpace::QelChangeAdded, QelDownloadSpace::QelChangeHistory);
    return 1;
}

int QelDownloadManager::_RemoveHistory(int row) {
    unsigned crc = 0;
    bool found = false;
    {
        CounterLock hold(&m_historyLock);
        for (const auto& entry : m_history)
            if (entry.second.listRow == row) {
                crc = entry.first;
                found = true;
                break;
            }
    }
    if (!found) return 0;
    // Queued after the history lock is released, so the two locks are not held together here.
    AddChangeNoticeData(-1, row, crc, QelDownloadSpace::QelChangeRemoved, QelDownloadSpace::QelChangeHistory);
    return 1;
}

int QelDownloadManager::_InstallHistory(int row) {
    if (row < 0) return 0;
    std::wstring file;
    {
        CounterLock hold(&m_historyLock);
        for (auto& entry : m_history)
            if (entry.second.listRow == row) {
                file = GetDownloadFileName(entry.second.path, entry.second.name);
                if (FileExists(file)) entry.second.crc = QelUtilsBase::CalcFileCrcFast(file.c_str());
                else file.clear();
                break;
            }
    }
    if (!file.empty()) {
        wchar_t installer[600];
        _snwprintf(installer, 600, L"%s\\QelInstaller.exe", ModuleFolder());
        // _snwprintf writes no end mark when the text fills the buffer, so the last place is set
        // by hand.
        installer[599] = L'\0';
        // The quotes keep a path with spaces together as one argument.
        const std::wstring parameters = L"\"" + file + L"\"";
        ShellExecuteW(nullptr, L"open", installer, parameters.c_str(), nullptr, SW_SHOWNORMAL);
    }
    if (HWND window = FindWindowW(L"CApkInstallerDlg", nullptr)) SwitchToThisWindow(window, TRUE);
    return 1;
}

int QelDownloadManager::_ParseDownloadUrl(wchar_t* link) {
    // The link text belongs to the job and was made with new[], so it is released here although
    // this manager does not use it.
    delete[] link;
    return AddDownloadTask(nullptr, nullptr, nullptr);
}

int QelDownloadManager::_DownloadConfig() { return 0; }

int QelDownloadManager::_DownloadMarket(int) { return 0; }

int QelDownloadManager::AddDownloadTask(const wchar_t*, const wchar_t*, const wchar_t*) { return -1; }

// ---- status thread ----

int QelDownloadManager::StartMultiTaskStatusThread() {
    // The event doubles as the mark that the thread was started. StopWork leaves it in place, so a
    // later call does not start another thread.
    if (m_hStatusStop) return 1;
    m_hStatusStop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hStatusStop) return 0;
    m_hStatusThread = CreateThread(nullptr, 0, _MultiTaskStatusThread, this, 0, nullptr);
    if (m_hStatusThread) return 1;
    // Undone so that the next call can try again instead of taking the event for a running thread.
    CloseHandle(m_hStatusStop);
    m_hStatusStop = nullptr;
    return 0;
}

// Everything but a timeout counts as stop, a failed wait included, so a bad handle ends the loop
// instead of making it spin.
int QelDownloadManager::CheckIsStopMultiTaskThread() {
    return WaitForSingleObject(m_hStatusStop, 0) != WAIT_TIMEOUT ? 1 : 0;
}

// Polling comes before sending, so changes found in a pass reach the host in the same pass. The
// stop event resets itself after one wait, which is enough because either wait that sees it leaves
// the loop.
DWORD WINAPI QelDownloadManager::_MultiTaskStatusThread(void* parameter) {
    QelDownloadManager* self = static_cast<QelDownloadManager*>(parameter);
    while (!self->CheckIsStopMultiTaskThread()) {
        self->GetDownloadTaskStatus();
        self->SendChangeNotices();
        if (WaitForSingleObject(self->m_hStatusStop, 1000) != WAIT_TIMEOUT) break;
    }
    return 0;
}

// ---- completion ----

namespace {

// The download's statistics body: status 1 for a finished download, else
// the engine's error code.
void PostDownloadStats(const _QelDownloadTask& task, int status, int errorCode) {
    QelStatsSpace::QelDownloadFileStats stats = {};
    lstrcpynW(stats.appname, task.name, 256);
    lstrcpynW(stats.url, task.url, 2048);
    stats.maxspeed = task.maxSpeed / 1024.0;
    stats.minspeed = task.minSpeed / 1024.0;
    // Average in units of 1024 bytes per second: 2097152 bytes in 4 seconds give 2097152 / 4096 =
    // 512. Zero seconds would divide by zero and give 0 instead.
    stats.speed = task.secondsTaken ? static_cast<double>(task.size) / (task.secondsTaken * 1024.0) : 0;
    stats.time = static_cast<int>(task.secondsTaken);
    stats.status = status;
    stats.errorcode = errorCode;
    QelUtilsBase::GetSpecifiedIPAddress(stats.localip, 128, nullptr);
    QelUtilsBase::GetSpecifiedIPAddress(stats.serverip, 128, task.url);
    if (QelStatisticsManager* statistics = QelStatisticsManager::GetStatisticsInstance())
        statistics->PostDownloadFileStats(&stats);
}

}  // namespace


int QelDownloadManager::DownloadIsSuccessful(_QelDownloadTask* task, int postStats) {
    if (!task || !ModuleFolder()[0]) return 0;
    if (postStats) PostDownloadStats(*task, 1, 0);
    // Checksum and time are filled in before the copy is made, so the history entry has both; the
    // checksum becomes its key.
    task->crc = QelUtilsBase::CalcFileCrcFast(GetDownloadFileName(task->path, task->name).c_str());
    QelUtilsBase::GetDownloadCompletedTime(task->time, 64);
    _QelDownloadTask* copy = new (std::nothrow) _QelDownloadTask(*task);
    // A posted job owns the copy and _AddHistory deletes it; if posting fails, it is still ours to
    // delete.
    if (copy && !PostJob(QelJobAddHistory, 0, 0, copy)) delete copy;
    // The task leaves the list whether or not the host has given it a row yet.
    PostJob(QelJobStopTask, 0, task->seed, nullptr);
    PlayDownloadSound();
    QelUtilsBase::NoticeQelDownload(kNoticeDownload, 0, 1, 1);
    return 1;
}

void QelDownloadManager::DownloadIsFailed(_QelDownloadTask* task, unsigned long engineError) {
    if (task) PostDownloadStats(*task, 0, static_cast<int>(engineError));
}

void QelDownloadManager::PlayDownloadSound() {
    if (m_setting.DownloadCompleteAudio != 1) return;
    const std::wstring sound = EngineFolder() + L"\\download-complete.wav";
    // PlaySoundW would play the system's default sound for a missing file, so the file is checked
    // first. SND_ASYNC returns at once, which matters because callers hold the task lock.
    if (FileExists(sound)) PlaySoundW(sound.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

// A trailing backslash decides: "D:\Down\" with "a.apk" gives "D:\Down\a.apk", while
// "D:\Down\a.apk" is already a file and comes back unchanged, whatever the name. An empty folder
// gives an empty result.
std::wstring QelDownloadManager::GetDownloadFileName(const wchar_t* folder, const wchar_t* name) {
    if (!folder || !folder[0]) return std::wstring();
    std::wstring file = folder;
    if (name && name[0] && file.back() == L'\\') file += name;
    return file;
}

// Tasks come first, then history, in one array. The locks are taken one after the other, and the
// writing happens with neither held.
void QelDownloadManager::SaveDownloadTaskList() {
    std::vector<_QelDownloadTask> all;
    {
        CounterLock hold(&m_tasksLock);
        for (const auto& entry : m_tasks) all.push_back(entry.second);
    }
    {
        CounterLock hold(&m_historyLock);
        for (const auto& entry : m_history) all.push_back(entry.second);
    }
    QelUtilsDownload list;
    list.WriteDownloadList(all.data(), static_cast<int>(all.size()));
}
