// The download manager over download_engine.dll: engine task ids are task
// ids, share links are resolved first, and a link is listed only once.
#include "QelNet.h"

#include "QelUtils.h"
#include "core/counter_lock.h"
#include "core/module_folder.h"
#include "core/net_settings.h"
#include "download/download_engine_stub.h"
#include "download/safe_names.h"
#include "download/share_page.h"
#include "download/task_start.h"
#include "http/inet_manager.h"

#include <memory>
#include <mutex>
#include <new>

using namespace qel_net;
using QelDownloadSpace::_QelDownloadTask;

// Runs downloads through an engine DLL that is called directly, with the engine's id as the key in
// the task map. A link goes from parsing, by way of a job for share pages, to the three-argument
// AddDownloadTask, which creates the engine task but leaves the start to a job.
// GetDownloadTaskStatus then copies the engine's figures into the map and handles finish and
// failure. PrepareDownload has to succeed before the engine is used, and takes the one engine
// reference that the destructor gives back.
QelDownloadManager2* QelDownloadManager2::m_pDownloadManager = nullptr;

namespace {

const int kSpeedLimit = 0x3FFFFF;
const UINT kNoticeDownload = 2027;

// The third part of the last parsed link, copied into each new task.
std::mutex g_restLock;
std::wstring g_linkRest;

// The last name the engine reported and its wide form.
std::mutex g_nameLock;
std::string g_lastEngineName;
std::wstring g_lastWideName;

std::wstring LinkRest() {
    std::lock_guard<std::mutex> hold(g_restLock);
    return g_linkRest;
}

// The engine's name of the file as one safe name; empty when it reported none.
std::wstring EngineFileName(const EngineTaskInfo& info) {
    const std::string narrow = info.Name();
    if (narrow.empty()) return std::wstring();
    std::lock_guard<std::mutex> hold(g_nameLock);
    // The name is converted only when it differs from the last one, as the same name comes back on
    // each poll. Tasks that alternate replace each other's entry, which costs only another
    // conversion.
    if (narrow != g_lastEngineName) {
        g_lastEngineName = narrow;
        // 127 characters and the end mark fit the 128 places of the name fields it is copied to.
        g_lastWideName = SafeFileComponent(QelUtilsBase::s2ws(narrow), 127);
    }
    return g_lastWideName;
}

// Cuts at the last dot only: "a.b.apk" gives "a.b", and a name without a dot stays whole.
std::wstring StemOf(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace

QelDownloadManager2* QelDownloadManager2::GetDownloadInstance() {
    if (!m_pDownloadManager) m_pDownloadManager = new (std::nothrow) QelDownloadManager2;
    return m_pDownloadManager;
}

void QelDownloadManager2::ReleaseDownloadInstance() {
    delete m_pDownloadManager;
    m_pDownloadManager = nullptr;
}

QelDownloadManager2::QelDownloadManager2() : m_engineReference(0) {}

QelDownloadManager2::~QelDownloadManager2() {
    // Called here and not left to the base destructor, so the threads end while this class's part
    // of the object still exists.
    StopWork();
    // Without the reference this manager never initialised the engine, so there is nothing to stop
    // or give back.
    if (!m_engineReference) return;
    std::vector<int> engineIds;
    {
        CounterLock hold(&m_tasksLock);
        // The ids are copied first, so the engine calls below run without the task lock.
        for (auto& entry : m_tasks) engineIds.push_back(entry.second.engineTaskId);
    }
    for (int id : engineIds) {
        long engineId = id;
        raw_StopDownload(engineId);
    }
    // Comes after the tasks are deleted, since deleting them still needs the engine.
    ReleaseEngineInit();
    m_engineReference = 0;
}

// ---- public add and share links ----

int QelDownloadManager2::AddDownloadTask(const wchar_t* link) {
    if (!link || !link[0]) return -1;
    QelDownloadSpace::QelDownLoadInfo info = {};
    QelUtilsDownload parser;
    if (!parser.ParseQelDownloadUrl(link, &info)) return -2;
    {
        std::lock_guard<std::mutex> hold(g_restLock);
        // Kept outside the task because the task is built later, for a share link on a worker
        // thread; LinkRest fetches it there.
        g_linkRest = info.rest;
    }
    const std::wstring url = info.url;
    if (url.find(SharePrefix()) != std::wstring::npos) {
        // One place more than the length, for the end mark. It is made with new[] because the job
        // handler frees it with delete[].
        wchar_t* copy = new (std::nothrow) wchar_t[url.size() + 1];
        if (!copy) return 0;
        lstrcpyW(copy, url.c_str());
        if (!PostJob(QelJobParseDownloadUrl, 0, 0, copy)) delete[] copy;
        // For a share link 0 means only that no id exists yet: the task appears once the page has
        // been fetched and read.
        return 0;
    }
    // The extension comes from the address's path, never from its query.
    const std::wstring fileName = std::wstring(info.name) + L"." + UrlExtension(url);
    // The added extension protects dots in the name, since StemOf cuts at the last one: "Game 1.2"
    // becomes "Game 1.2.apk" and then "Game 1.2" again, not "Game 1".
    return AddDownloadTask(url.c_str(), nullptr, fileName.c_str());
}

int QelDownloadManager2::_ParseDownloadUrl(wchar_t* link) {
    // Takes ownership before the first return, so the link is freed on every way out.
    std::unique_ptr<wchar_t[]> owned(link);
    if (!link) return 0;
    INTERNET_PORT port = 0;
    std::wstring host, path;
    int scheme = 0;
    if (!CQelInetManager::InternetParseUrl(link, port, host, scheme, path)) return 0;
    char* page = nullptr;
    const DWORD bytes = HttpGetToBuffer(&page, &m_hCancel, host.c_str(), port, path.c_str());
    // The page buffer is released with free, not delete, also when the checks below return early.
    std::unique_ptr<char, void (*)(void*)> pageOwner(page, free);
    if (!bytes || !page) return 0;
    // The first call only measures. The byte count is passed explicitly, so the length has no end
    // mark in it; the string supplies its own.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, page, static_cast<int>(bytes), nullptr, 0);
    std::wstring text(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, page, static_cast<int>(bytes), &text[0], wideLength);
    std::wstring direct, name;
    if (!ParseSharePage(text.c_str(), direct, name)) return 0;
    // The name comes from a server: one plain name inside the save folder.
    name = SafeFileComponent(name, 127);
    // The share link goes along as referrer, by which CheckDownloadTaskInList knows the same share
    // again even if its direct address has changed. A page without a usable name passes null and
    // ends in -1.
    return AddDownloadTask(direct.c_str(), link, name.empty() ? nullptr : name.c_str());
}

// ---- adding ----

int QelDownloadManager2::AddDownloadTask(const wchar_t* url, const wchar_t* referrer, const wchar_t* fileName) {
    if (!url || !fileName) return -1;
    const std::wstring safeName = SafeFileComponent(fileName, 127);
    _QelDownloadTask task(StemOf(safeName).c_str(), url);
    lstrcpynW(task.rest, LinkRest().c_str(), 1024);
    if (!m_setting.SavePath[0]) QelUtilsBase::ReadDownConfig(&m_setting);
    // The trailing backslash marks the path as a folder, so GetDownloadFileName appends the name
    // to it.
    lstrcpynW(task.path, (std::wstring(m_setting.SavePath) + L"\\").c_str(), 260);
    if (referrer) lstrcpynW(task.ref, referrer, 1024);
    if (!PrepareDownload(1)) return -3;
    // Checked before the engine is asked for a task, so a repeated link returns the id already
    // listed and creates nothing.
    const int listed = CheckDownloadTaskInList(task);
    if (listed > 0) return listed;
    const std::wstring extension = UrlExtension(url);
    // Without a dot in the address's path there is no extension to use, so the engine gets no
    // name; the status poll later takes over the name it reports.
    const std::wstring engineName =
        UrlPath(url).find(L'.') == std::wstring::npos ? std::wstring() : std::wstring(task.name) + L"." + extension;
    long engineId = task.engineTaskId;
    // The null start tick means create only. The task is started by the job, after it is listed
    // and announced.
    if (!UseXLDownload(task.path, engineName.c_str(), url, task.ref, nullptr, engineId)) return -4;
    task.engineTaskId = static_cast<int>(engineId);
    // Engine id and task id are the same from here on, but only the seed lasts: engineTaskId
    // becomes -1 when the engine task is deleted.
    task.seed = static_cast<int>(engineId);
    if (!InsertTask(task)) return -5;
    if (!PostJob(QelJobAddTask, task.seed, 0, nullptr)) return -6;
    QelUtilsBase::NoticeQelDownload(kNoticeDownload, 0, 0, 1);
    return task.seed;
}

int QelDownloadManager2::CheckDownloadTaskInList(const _QelDownloadTask& task) {
    // The site's own address can be the referrer of many downloads, so it does not identify one;
    // then only the url is compared.
    const bool bySite = _wcsicmp(task.ref, QelDownloadSpace::kQelSiteAddress) == 0;
    CounterLock hold(&m_tasksLock);
    for (const auto& entry : m_tasks) {
        const _QelDownloadTask& listed = entry.second;
        // A task that has no row yet, such as one just added, does not count as listed.
        if (listed.listRow < 0) continue;
        if ((!bySite && _wcsicmp(listed.ref, task.ref) == 0) || _wcsicmp(listed.url, task.url) == 0)
            return entry.first;
    }
    return 0;
}

// ---- engine operations ----

int QelDownloadManager2::PrepareDownload(int startStatusThread) {
    // Host threads and workers (share links) prepare at the same time.
    static std::mutex prepareLock;
    // Check and set of m_engineReference happen under one lock, so two threads cannot both take a
    // reference while the destructor gives back just one. The status thread's start is covered in
    // the same way.
    std::lock_guard<std::mutex> hold(prepareLock);
    if (!BindDownloadEngine()) return 0;
    if (!m_engineReference) {
        if (!AcquireEngineInit()) return 0;
        m_engineReference = 1;
    }
    if (startStatusThread && !StartMultiTaskStatusThread()) return 0;
    return 1;
}

// Works in two steps: an id of 0 or less makes it create a task, and a start tick makes it start
// one. AddDownloadTask uses the first alone, while StartDownload passes a tick and so creates only
// if the id is gone.
int QelDownloadManager2::UseXLDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                                       const wchar_t* referrer, unsigned long* startTick, long& engineTaskId) {
    DownloadEngineDllStub* engine = DownloadEngine();
    if (!engine) return 0;
    int results = 0;
    if (engineTaskId <= 0) {
        const std::string target = EngineText(GetDownloadFileName(folder, fileName));
        const std::string urlText = EngineText(url ? url : L""), referrerText = EngineText(referrer ? referrer : L"");
        const std::string folderText = EngineText(folder ? folder : L""), nameText = EngineText(fileName ? fileName : L"");
        int id = -1;
        auto create = [&](DownloadEngineDllStub::CreateTask function) {
            // An empty address or folder is refused with -1 before the engine is called; id then
            // stays at -1.
            if (urlText.empty() || folderText.empty()) return -1;
            return function(urlText.c_str(), static_cast<int>(urlText.size()), referrerText.c_str(),
                            static_cast<int>(referrerText.size()), "", 0, folderText.c_str(),
                            static_cast<int>(folderText.size()), nameText.c_str(), static_cast<int>(nameText.size()),
                            &id);
        };
        // A temporary file from an earlier run is continued if possible. If either step reports an
        // error, the file is deleted and the download begins anew.
        if (engine->is_tempfile_exist(target.c_str(), static_cast<int>(target.size()))) {
            results = engine->cancel_speed_limit();
            const int continued = create(engine->create_continued_task);
            // Joining the codes with OR keeps only one fact, whether both were 0; the mixed value
            // is not a code to read.
            results |= continued;
            if (results != 0) {
                engine->delete_tempfile(target.c_str(), static_cast<int>(target.size()));
                results = create(engine->create_new_task);
            }
        } else {
            results = create(engine->create_new_task);
        }
        engine->set_speed_limit(kSpeedLimit);
        // The caller's id changes only on success, so after a failure the next attempt creates
        // again.
        if (results == 0) engineTaskId = id;
    }
    if (!startTick || engineTaskId <= 0) return results == 0 ? 1 : 0;
    // A failed creation has already returned above, so results is 0 here and the OR leaves
    // start_task's own code, which the test for -2 relies on.
    results |= engine->start_task(static_cast<int>(engineTaskId));
    if (results == -2) return 1;
    if (results != 0) return 0;
    *startTick = GetTickCount();
    return 1;
}

// StartListedTask runs the common steps and gets what is special to this engine as functions: the
// notice, the target file and the start itself.
int QelDownloadManager2::StartDownload(int id) {
    return StartListedTask(
        *this, id,
        {m_tasks, m_tasksLock,
         [this](int task, QelDownloadSpace::_QelDownloadChangeStatus status) {
             AddChangeNoticeData(task, -1, 0, status, QelDownloadSpace::QelChangeTaskList);
         },
         [](const _QelDownloadTask& task) { return std::wstring(task.path) + task.name; },
         [this, id](const _QelDownloadTask& task, long& engineId) {
             // The status thread may poll the task as soon as the engine runs
             // it, before the engine's start tick comes back: the start is
             // stored first, so that poll is a speed sample already.
             unsigned long tick = GetTickCount();
             {
                 CounterLock hold(&m_tasksLock);
                 auto found = m_tasks.find(id);
                 if (found != m_tasks.end()) found->second.lastSampleTick = tick;
             }
             return UseXLDownload(task.path, task.name, task.url, task.ref, &tick, engineId);
         }});
}

int QelDownloadManager2::PauseDownload(int id) {
    if (id <= 0) return 0;
    int result = 0;
    _QelDownloadTask task;
    DownloadEngineDllStub* engine = DownloadEngine();
    // Works on a copy, so the task lock is not held during the engine call.
    if (CopyTask(id, task) && engine) {
        const int stopped = engine->stop_task(task.engineTaskId);
        // The engine's -3 counts as paused just like 0; other codes mark the task as failed.
        result = stopped == 0 || stopped == -3 ? 1 : 0;
        SetTaskStatus(id, result ? QelDownloadSpace::QelDownStatusPaused : QelDownloadSpace::QelDownStatusFailed);
    }
    // Sent on failure as well, so the host also learns of a change to failed.
    AddChangeNoticeData(id, -1, 0, QelDownloadSpace::QelChangeStatus, QelDownloadSpace::QelChangeTaskList);
    return result;
}

int QelDownloadManager2::StopDownload(int id) {
    if (id <= 0) return 0;
    int result = 0;
    _QelDownloadTask task;
    DownloadEngineDllStub* engine = DownloadEngine();
    if (CopyTask(id, task) && engine) {
        long engineId = task.engineTaskId;
        raw_StopDownload(engineId);
        {
            CounterLock hold(&m_tasksLock);
            auto found = m_tasks.find(id);
            // Stores the -1 that raw_StopDownload left, which makes the status poll skip the task
            // from now on.
            if (found != m_tasks.end()) found->second.engineTaskId = static_cast<int>(engineId);
        }
        const std::string target = EngineText(GetDownloadFileName(task.path, task.name));
        // A temporary file left here would make the next download to the same target try to
        // continue it. The result tells only whether this deletion worked.
        result = engine->delete_tempfile(target.c_str(), static_cast<int>(target.size())) == 0 ? 1 : 0;
    }
    AddChangeNoticeData(id, -1, 0, QelDownloadSpace::QelChangeRemoved, QelDownloadSpace::QelChangeTaskList);
    return result;
}

// A delete answered with -2 is tried again after a stop: delete -2, stop 0, delete 0, id -1. If
// the stop answers -3, the id is left as it was.
void QelDownloadManager2::raw_StopDownload(long& engineTaskId) {
    DownloadEngineDllStub* engine = DownloadEngine();
    if (!engine || engineTaskId < 1) return;
    const int id = static_cast<int>(engineTaskId);
    int result = engine->delete_task(id);
    if (result == -2) {
        const int stopped = engine->stop_task(id);
        if (stopped == -3) {
            OutputDebugStringW(L"StopDownload Abnormal!");
            return;
        }
        if (stopped == 0) result = engine->delete_task(id);
    }
    if (result != 0) {
        wchar_t text[64];
        _snwprintf(text, 64, L"StopDownload error : %ld", static_cast<long>(result));
        text[63] = L'\0';
        OutputDebugStringW(text);
    }
    // The id is given up even when an error was logged, so the task is not deleted a second time.
    engineTaskId = -1;
}

void QelDownloadManager2::GetDownloadTaskStatus() {
    DownloadEngineDllStub* engine = DownloadEngine();
    if (!engine) return;
    CounterLock hold(&m_tasksLock);
    for (auto& entry : m_tasks) {
        _QelDownloadTask& task = entry.second;
        // Paused, finished and failed tasks are not polled, so an end is reported once and not on
        // each pass.
        if (task.status != QelDownloadSpace::QelDownStatusReady &&
            task.status != QelDownloadSpace::QelDownStatusDownloading)
            continue;
        EngineTaskInfo info = {};
        // The engine no longer knows the task: nothing it reports is true.
        if (task.engineTaskId <= 0 || engine->query_task_info(task.engineTaskId, &info) != 0) continue;
        task.size = info.TotalSize();
        task.bytesDone = info.CompletedSize();
        const std::wstring name = EngineFileName(info);
        if (!name.empty() && name != task.name) lstrcpynW(task.name, name.c_str(), 128);
        switch (info.State()) {
        case QelDownloadSpace::QelDownStatusDownloading:
            CalcDownloadingStatus(task, &info);
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeProgress,
                                QelDownloadSpace::QelChangeTaskList);
            task.status = QelDownloadSpace::QelDownStatusDownloading;
            break;
        case QelDownloadSpace::QelDownStatusFinished: {
            task.status = QelDownloadSpace::QelDownStatusFinished;
            long engineId = task.engineTaskId;
            // The engine task goes at once. The stop job posted by DownloadIsSuccessful later
            // finds -1, and raw_StopDownload returns without calling the engine.
            raw_StopDownload(engineId);
            task.engineTaskId = static_cast<int>(engineId);
            // Milliseconds to whole seconds, rounded down: 61500 gives 61. Must come before
            // DownloadIsSuccessful, which reports the value and copies it to the history.
            task.secondsTaken = task.downloadTime / 1000;
            // The progress notice goes ahead of the status notice, so the host is told of the last
            // figures before the end.
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeProgress,
                                QelDownloadSpace::QelChangeTaskList);
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeStatus,
                                QelDownloadSpace::QelChangeTaskList);
            DownloadIsSuccessful(&task, 1);
            break;
        }
        case QelDownloadSpace::QelDownStatusFailed:
            task.secondsTaken = task.downloadTime / 1000;
            task.status = QelDownloadSpace::QelDownStatusFailed;
            AddChangeNoticeData(task.seed, -1, 0, QelDownloadSpace::QelChangeStatus,
                                QelDownloadSpace::QelChangeTaskList);
            DownloadIsFailed(&task, 0);
            break;
        default:
            break;
        }
    }
}

void QelDownloadManager2::CalcDownloadingStatus(_QelDownloadTask& task, const void* queryRecord) {
    const EngineTaskInfo& info = *static_cast<const EngineTaskInfo*>(queryRecord);
    const DWORD now = GetTickCount();
    // A percentage from 0 to 100; an unknown size of 0 would divide by zero and leaves the old
    // value.
    if (task.size > 0) task.pos = static_cast<float>(static_cast<double>(task.bytesDone) * 100.0 / task.size);
    // Without an earlier tick, or within the same one, there is no interval to measure; only the
    // starting point for the next sample is stored.
    if (task.lastSampleTick && task.lastSampleTick != now) {
        task.downloadTime += now - task.lastSampleTick;
        const uint64_t received = info.ReceivedSize();
        // Bytes since the last sample, which the poll takes about once a second. If the counter
        // falls, say from 500 to 300, the unsigned difference would be huge, so it counts as 0.
        task.speed = static_cast<float>(received >= task.bytesLastSample ? received - task.bytesLastSample : 0);
        if (task.speed > task.maxSpeed) task.maxSpeed = task.speed;
        if (task.minSpeed == 0 || task.minSpeed > task.speed) task.minSpeed = task.speed;
        // With 10000 bytes left and a speed of 2000 this gives 5 seconds. At speed 0 the last
        // estimate stays.
        if (task.speed != 0) task.secondsLeft = static_cast<unsigned>((task.size - task.bytesDone) / task.speed);
    }
    task.bytesLastSample = info.ReceivedSize();
    task.lastSampleTick = now;
}

// ---- single-file downloads ----

int QelDownloadManager2::StartDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                                       ProgressCallBack callBack, long& engineTaskId,
                                       LPTHREAD_START_ROUTINE threadProc, QelDownloadManager* owner) {
    // The base class does the starting; the default thread is replaced because progress has to be
    // read from this engine.
    return QelDownloadManager::StartDownload(folder, fileName, url, callBack, engineTaskId,
                                             threadProc ? threadProc : _GetDownloadFileStatusThread,
                                             owner ? owner : this);
}

DWORD WINAPI QelDownloadManager2::_GetDownloadFileStatusThread(void* parameter) {
    // The thread owns the parameter block and frees it on return.
    std::unique_ptr<SingleFileDownloadParam> param(static_cast<SingleFileDownloadParam*>(parameter));
    DownloadEngineDllStub* engine = DownloadEngine();
    EngineTaskInfo info = {};
    if (engine && engine->query_task_info(static_cast<int>(param->engineTaskId), &info) == 0) {
        for (;;) {
            const std::wstring name = EngineFileName(info);
            if (!name.empty()) lstrcpynW(param->fileName, name.c_str(), 128);
            const uint64_t total = info.TotalSize();
            // The call comes before the end test, so the final state is reported too. Progress is
            // a fraction here, not a percentage: 25 of 100 bytes give 0.25, and an unknown total
            // gives 0.
            if (param->callBack)
                param->callBack(param->engineTaskId, static_cast<QelDownloadSpace::_QelDownloadStatus>(info.State()),
                                param->folder, param->fileName,
                                total ? static_cast<float>(static_cast<double>(info.CompletedSize()) / total) : 0.0f);
            if (info.State() == QelDownloadSpace::QelDownStatusFinished ||
                info.State() == QelDownloadSpace::QelDownStatusFailed)
                break;
            // The wait sets the pace of the loop and also ends it early when the cancel event is
            // set.
            if (WaitOneSecond(param->cancel)) break;
            // Cleared before the next query, so no value of the last answer can remain.
            info = EngineTaskInfo{};
            if (engine->query_task_info(static_cast<int>(param->engineTaskId), &info) != 0) break;
        }
    }
    if (param->cancel) CloseHandle(param->cancel);
    return 0;
}
