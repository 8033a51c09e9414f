// The first download manager's engine: XLDownload.dll, initialised and shut
// down on an engine thread of its own, its tasks started, paused, polled and
// stopped from workers and the status thread.
#include "QelNet.h"

#include "QelUtils.h"
#include "core/counter_lock.h"
#include "core/module_folder.h"
#include "download/task_start.h"
#include "download/xl_engine.h"

#include <memory>
#include <mutex>
#include <new>

using namespace qel_net;
using QelDownloadSpace::_QelDownloadTask;

namespace {

// The result of XLURLDownloadToFile on which UseXLDownload turns to the partial data beside the
// target instead of giving up.
const DWORD kXLResumeFromTd = 0x10000010;

// Host threads and workers prepare at the same time; the engine thread
// answers one request at a time.
std::mutex g_prepareLock;

// The engine's task goes on from the partial data beside the target; when it
// cannot, that data is removed.
bool ContinueTask(const wchar_t* target, long engineId) {
    XLDownloadDllStub* stub = XLStub();
    const std::wstring td = std::wstring(target) + L".td", cfg = td + L".cfg";
    // The data and its ".cfg" file are of use only as a pair. For "a.zip" they are "a.zip.td" and
    // "a.zip.td.cfg"; if one is missing or the engine answers other than 0, both are deleted and
    // the caller starts afresh.
    if (FileExists(td) && FileExists(cfg) && stub && stub->module && stub->XLContinueTask(engineId) == 0) return true;
    DeleteFileW(td.c_str());
    DeleteFileW(cfg.c_str());
    return false;
}

}  // namespace

// ---- the engine thread ----

QelDownloadManager::_QelXunleiManager::_QelXunleiManager()
    : m_initialised(0),
      m_hReady(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hQuit(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hThread(nullptr),
      m_threadId(0) {
    // Both events reset themselves, so one signal releases one wait. Without them no thread is
    // started, and PrepareDownload then returns 0.
    if (!m_hReady || !m_hQuit) return;
    m_hThread = CreateThread(nullptr, 0, EngineThread, this, 0, &m_threadId);
    // Waits until the thread has a message queue, since PostThreadMessageW fails for a thread that
    // has none. The wait is bounded, so a stuck thread cannot hang the constructor.
    if (m_hThread) WaitForSingleObject(m_hReady, kXLEngineBoundMs);
}

QelDownloadManager::_QelXunleiManager::~_QelXunleiManager() {
    if (m_hThread) {
        // The event is set before the message is posted: the message wakes a thread blocked in
        // GetMessageW, and the event stops one that is busy with an earlier request before it
        // takes up the next.
        SetEvent(m_hQuit);
        PostThreadMessageW(m_threadId, kXLEngineQuit, 0, 0);
        WaitForSingleObject(m_hThread, kXLEngineBoundMs);
        CloseHandle(m_hThread);
    }
    if (m_hReady) CloseHandle(m_hReady);
    if (m_hQuit) CloseHandle(m_hQuit);
}

DWORD WINAPI QelDownloadManager::_QelXunleiManager::EngineThread(void* parameter) {
    _QelXunleiManager* self = static_cast<_QelXunleiManager*>(parameter);
    MSG message;
    // Windows creates a thread's message queue on its first call of this kind. It must come before
    // the ready signal, which tells the constructor that messages can be posted.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent(self->m_hReady);
    bool holdsStub = false;
    while (WaitForSingleObject(self->m_hQuit, 0) != WAIT_OBJECT_0) {
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the thread.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) break;
        if (message.message == kXLEngineInit) {
            if (!self->m_initialised) {
                // The thread takes one reference at most, however often it is asked to initialise,
                // and gives it back when it leaves the loop. While it holds that reference, XLStub
                // returns the stub to the other threads.
                if (!holdsStub) holdsStub = AcquireXLStub() != nullptr;
                XLDownloadDllStub* stub = XLStub();
                self->m_initialised = stub && stub->module && stub->XLInitDownloadEngine()
                                          ? 1 : 0;
            }
            // Signalled after a failure too. The waiting side learns the outcome from
            // m_initialised, not from the event.
            SetEvent(self->m_hReady);
        } else if (message.message == kXLEngineUninit) {
            XLDownloadDllStub* stub = XLStub();
            if (self->m_initialised && stub && stub->module) stub->XLUninitDownloadEngine();
            self->m_initialised = 0;
            SetEvent(self->m_hReady);
        } else if (message.message == kXLEngineQuit) {
            break;
        }
    }
    if (holdsStub) ReleaseXLStub();
    return 0;
}

// ---- engine operations ----

int QelDownloadManager::PrepareDownload(int startStatusThread) {
    // Requests share one ready event, so without the lock one caller could take the signal meant
    // for another.
    std::lock_guard<std::mutex> hold(g_prepareLock);
    if (!m_xunlei.m_hReady || !m_xunlei.m_hThread ||
        !PostThreadMessageW(m_xunlei.m_threadId, kXLEngineInit, 0, 0))
        return 0;
    // On an engine that is already initialised the request changes nothing and is answered at
    // once, so this method can be called before each download.
    WaitForSingleObject(m_xunlei.m_hReady, kXLEngineBoundMs);
    if (!m_xunlei.m_initialised) return 0;
    if (startStatusThread && !StartMultiTaskStatusThread()) {
        // Without the status thread nothing would follow the tasks, so the initialisation is taken
        // back on the engine thread, where it was made.
        if (PostThreadMessageW(m_xunlei.m_threadId, kXLEngineUninit, 0, 0))
            WaitForSingleObject(m_xunlei.m_hReady, kXLEngineBoundMs);
        return 0;
    }
    return 1;
}

int QelDownloadManager::StartDownload(int id) {
    return StartListedTask(
        *this, id,
        {m_tasks, m_tasksLock,
         [this](int task, QelDownloadSpace::_QelDownloadChangeStatus status) {
             AddChangeNoticeData(task, -1, 0, status, QelDownloadSpace::QelChangeTaskList);
         },
         [](const _QelDownloadTask& task) { return std::wstring(task.path); },
         [this](const _QelDownloadTask& task, long& engineId) {
             // A task the engine ran before goes on from its partial data.
             if (engineId >= 0) {
                 if (ContinueTask(task.path, engineId)) return 1;
                 // The old engine task could not go on, so the start below must not pass its id
                 // along.
                 engineId = -1;
             }
             // task.path is already the full target, which is why no file name is given.
             return UseXLDownload(task.path, nullptr, task.url, task.ref, nullptr, engineId);
         }});
}

int QelDownloadManager::UseXLDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                                      const wchar_t* referrer, unsigned long*, long& engineTaskId) {
    XLDownloadDllStub* stub = XLStub();
    if (!stub || !stub->module || !folder || !url) return 0;
    // Folder and name are joined as they stand, so a folder given with a name must end with its
    // separator: "C:\d\" and "a.zip" make "C:\d\a.zip".
    const std::wstring target = fileName ? std::wstring(folder) + fileName : std::wstring(folder);
    // Works on a copy, so the caller's id stays unchanged when the start fails.
    LONG id = engineTaskId;
    DWORD result = stub->XLURLDownloadToFile(target.c_str(), url, referrer, &id);
    if (result == kXLResumeFromTd) {
        const std::wstring td = target + L".td", cfg = td + L".cfg";
        // Tries to go on from the partial pair first. If that fails, the pair is deleted and the
        // download is asked for once more, from the beginning; a second resume answer then counts
        // as a failure.
        if (FileExists(td) && FileExists(cfg) && stub->XLContinueTaskFromTdFile(td.c_str(), &id) == 0) {
            result = 0;
        } else {
            DeleteFileW(td.c_str());
            DeleteFileW(cfg.c_str());
            result = stub->XLURLDownloadToFile(target.c_str(), url, referrer, &id);
        }
    }
    if (result != 0) return 0;
    engineTaskId = id;
    return 1;
}

int QelDownloadManager::PauseDownload(int id) {
    if (id <= 0) return 0;
    int result = 0;
    _QelDownloadTask task;
    if (CopyTask(id, task)) {
        XLDownloadDllStub* stub = XLStub();
        // Holds the present id beforehand, so that id is kept if the engine writes none back.
        LONG engineId = task.engineTaskId;
        DWORD paused = 0;
        if (stub && stub->module) paused = stub->XLPauseTask(task.engineTaskId, &engineId);
        result = paused == 0 ? 1 : 0;
        // The engine was called without this lock, and the task may have left the list meanwhile,
        // hence the new search by id.
        CounterLock hold(&m_tasksLock);
        auto found = m_tasks.find(id);
        if (found != m_tasks.end()) {
            found->second.engineTaskId = engineId;
            found->second.status = result ? QelDownloadSpace::QelDownStatusPaused : QelDownloadSpace::QelDownStatusFailed;
        }
    }
    AddChangeNoticeData(id, -1, 0, QelDownloadSpace::QelChangeStatus, QelDownloadSpace::QelChangeTaskList);
    return result;
}

int QelDownloadManager::StopDownload(int id) {
    if (id <= 0) return 0;
    int result = 0;
    _QelDownloadTask task;
    if (CopyTask(id, task)) {
        long engineId = task.engineTaskId;
        XLDownloadDllStub* stub = XLStub();
        if (stub && stub->module && engineId > 0) stub->XLStopTask(engineId);
        {
            // The inner block ends the lock before the files are deleted. The entry itself stays
            // in the list here and only loses its engine id.
            CounterLock hold(&m_tasksLock);
            auto found = m_tasks.find(id);
            if (found != m_tasks.end()) found->second.engineTaskId = -1;
        }
        const std::wstring td = std::wstring(task.path) + L".td";
        // Comes after XLStopTask, because Windows refuses to delete a file that is still held open
        // without delete sharing.
        DeleteFileW((td + L".cfg").c_str());
        DeleteFileW(td.c_str());
        // Tells that the task was listed, not that the engine had anything to stop.
        result = 1;
    }
    AddChangeNoticeData(id, -1, 0, QelDownloadSpace::QelChangeRemoved, QelDownloadSpace::QelChangeTaskList);
    return result;
}

void QelDownloadManager::raw_StopDownload(long& engineTaskId) {
    XLDownloadDllStub* stub = XLStub();
    if (engineTaskId <= 0) return;
    if (stub && stub->module) stub->XLStopTask(engineTaskId);
    // Marks the id as spent, so a second call with the same variable returns at once.
    engineTaskId = -1;
}

void QelDownloadManager::GetDownloadTaskStatus() {
    XLDownloadDllStub* stub = XLStub();
    if (!stub || !stub->module) return;
    // Held for the whole round, engine queries included, because the loop works on the listed
    // tasks themselves and not on copies. Other users of the list wait that long.
    CounterLock hold(&m_tasksLock);
    for (auto& entry : m_tasks) {
        _QelDownloadTask& task = entry.second;
        if (task.status != QelDownloadSpace::QelDownStatusReady &&
            task.status != QelDownloadSpace::QelDownStatusDownloading)
            continue;
        // A task the engine does not run yet has nothing to report.
        if (task.engineTaskId <= 0) continue;
        LONG state = 0;
        ULONGLONG size = 0, received = 0;
        const DWORD query = stub->XLQueryTaskInfo(task.engineTaskId, &state, &size, &received);
        // A failed query is passed over and tried again in the next round, unless the engine also
        // reports the task as failed; then the query's result serves below as the error code.
        if (query != 0 && state != QelDownloadSpace::QelDownStatusFailed) continue;
        task.size = size;
        task.bytesDone = received;
        if (state == QelDownloadSpace::QelDownStatusDownloading) {
            CalcDownloadingStatus(task);
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeProgress,
                                QelDownloadSpace::QelChangeTaskList);
            task.status = QelDownloadSpace::QelDownStatusDownloading;
        } else if (state == QelDownloadSpace::QelDownStatusFinished) {
            task.status = QelDownloadSpace::QelDownStatusFinished;
            stub->XLStopTask(task.engineTaskId);
            task.secondsTaken = task.downloadTime / 1000;
            // Must follow XLStopTask, which still needs the id. With -1 stored, later rounds and
            // StopDownload leave the engine alone.
            task.engineTaskId = -1;
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeProgress,
                                QelDownloadSpace::QelChangeTaskList);
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeStatus,
                                QelDownloadSpace::QelChangeTaskList);
            DownloadIsSuccessful(&task, 1);
        } else if (state == QelDownloadSpace::QelDownStatusFailed) {
            wchar_t engineText[128] = {};
            std::wstring message = L"下载失败，";
            if (stub->XLGetErrorMsg(query, engineText, 128) == 0) {
                // Makes sure the text ends inside the buffer before it is appended.
                engineText[127] = L'\0';
                message += engineText;
            } else {
                message += L"请稍候重试";
            }
            // Cuts the message to 255 characters and a closing zero.
            lstrcpynW(task.message, message.c_str(), 256);
            task.secondsTaken = task.downloadTime / 1000;
            // Takes the task out of later rounds. Its engine id is left in place here, and
            // StartDownload uses such an id to try ContinueTask first.
            task.status = QelDownloadSpace::QelDownStatusFailed;
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeStatus,
                                QelDownloadSpace::QelChangeTaskList);
            DownloadIsFailed(&task, query);
        }
    }
}

void QelDownloadManager::CalcDownloadingStatus(_QelDownloadTask& task) {
    const DWORD now = GetTickCount();
    // Percent from 0 to 100: 250 of 1000 bytes give 25. An unknown size of 0 would divide by zero,
    // so pos then keeps its value.
    if (task.size > 0) task.pos = static_cast<float>(static_cast<double>(task.bytesDone) * 100.0 / task.size);
    // Needs an earlier sample with bytes in it, time passed and new bytes. Otherwise the last
    // speed stays, and the interval is not added to downloadTime, so stalls do not count as
    // download time.
    if (task.lastSampleTick && task.lastSampleTick != now && task.bytesLastSample > 0 &&
        task.bytesDone != task.bytesLastSample) {
        // Unsigned subtraction stays right when the tick count wraps around to 0.
        const DWORD elapsed = now - task.lastSampleTick;
        task.downloadTime += elapsed;
        // Bytes per second: from 1000 to 3000 bytes in 500 ms gives 2000 / 0.5 = 4000. With a size
        // of 11000, the 8000 bytes left then make secondsLeft 2.
        task.speed = static_cast<float>((task.bytesDone - task.bytesLastSample) / (elapsed / 1000.0));
        if (task.speed > task.maxSpeed) task.maxSpeed = task.speed;
        // A minSpeed of 0 means that none has been recorded yet.
        if (task.minSpeed == 0 || task.minSpeed > task.speed) task.minSpeed = task.speed;
        if (task.speed != 0) task.secondsLeft = static_cast<unsigned>((task.size - task.bytesDone) / task.speed);
    }
    task.lastSampleTick = now;
    task.bytesLastSample = task.bytesDone;
}

// ---- single-file downloads ----

int QelDownloadManager::StartDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                                      ProgressCallBack callBack, long& engineTaskId, LPTHREAD_START_ROUTINE threadProc,
                                      QelDownloadManager* owner) {
    if (!folder || !fileName || !url) return 0;
    QelDownloadManager* runner = owner ? owner : this;
    if (!runner->PrepareDownload(0)) return 0;
    SingleFileDownloadParam* param = new (std::nothrow) SingleFileDownloadParam{};
    if (!param) return 0;
    param->engineTaskId = engineTaskId;
    lstrcpynW(param->folder, folder, 260);
    lstrcpynW(param->fileName, fileName, 128);
    param->callBack = callBack;
    // The thread gets a cancel handle of its own, which it closes itself, so its life does not
    // depend on the manager's handle.
    if (!DuplicateHandle(GetCurrentProcess(), runner->m_hCancel, GetCurrentProcess(), &param->cancel, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        param->cancel = nullptr;
    // Created before the engine starts, so a failure here leaves no download running without a
    // watcher, and suspended, because param does not have its engine id yet.
    HANDLE thread = CreateThread(nullptr, 0, threadProc ? threadProc : _GetDownloadFileStatusThread, param,
                                 CREATE_SUSPENDED, nullptr);
    if (!thread) {
        if (param->cancel) CloseHandle(param->cancel);
        delete param;
        return 0;
    }
    unsigned long startTick = 0;
    if (!runner->UseXLDownload(folder, fileName, url, nullptr, &startTick, param->engineTaskId)) {
        // The thread is still suspended and has run none of its procedure, so param and the cancel
        // handle are still freed here.
        TerminateThread(thread, 0);
        CloseHandle(thread);
        if (param->cancel) CloseHandle(param->cancel);
        delete param;
        return 0;
    }
    // Read before ResumeThread: from then on the thread owns param and may already have deleted
    // it. A threadProc of the caller's takes over the same duty.
    engineTaskId = param->engineTaskId;
    ResumeThread(thread);
    runner->TrackThread(thread);
    return 1;
}

DWORD WINAPI QelDownloadManager::_GetDownloadFileStatusThread(void* parameter) {
    // Takes over param, so it is deleted on every way out of the thread.
    std::unique_ptr<SingleFileDownloadParam> param(static_cast<SingleFileDownloadParam*>(parameter));
    XLDownloadDllStub* stub = XLStub();
    while (stub && stub->module) {
        LONG state = 0;
        ULONGLONG size = 0, received = 0;
        if (stub->XLQueryTaskInfo(param->engineTaskId, &state, &size, &received) != 0) break;
        // Reports a fraction from 0 to 1, unlike the percent in a task's pos: 50 of 200 bytes give
        // 0.25, and an unknown size gives 0.
        if (param->callBack)
            param->callBack(param->engineTaskId, static_cast<QelDownloadSpace::_QelDownloadStatus>(state),
                            param->folder, nullptr, size ? static_cast<float>(received) / size : 0.0f);
        // Tested after the callback, so the caller also hears the final state.
        if (state == QelDownloadSpace::QelDownStatusFinished || state == QelDownloadSpace::QelDownStatusFailed) break;
        if (WaitOneSecond(param->cancel)) break;
    }
    if (param->cancel) CloseHandle(param->cancel);
    return 0;
}
