// Public interface of the network library: process-wide managers for queued
// downloads, component updates and statistics. Each manager does its slow
// work as jobs on a small pool of worker threads and answers its host
// through call-backs, change notices and window messages.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QelUtilsRecords.h"

#ifdef QELNET_EXPORTS
#define QELNET_API __declspec(dllexport)
#else
#define QELNET_API __declspec(dllimport)
#endif

namespace QelDownloadSpace {

enum _QelDownloadChangeType {
    QelChangeTaskList = 0,
    QelChangeHistory = 1,
};

enum _QelDownloadChangeStatus {
    QelChangeProgress = 99,
    QelChangeStatus = -1,
    QelChangeRemoved = -2,
    QelChangeAdded = -3,
};

// One change notice; the host receives them in batches once a second.
struct _QelDownloadChangeData {
    _QelDownloadChangeType type;
    _QelDownloadChangeStatus status;
    unsigned int crc;
    int taskId;
    int row;
};

}  // namespace QelDownloadSpace

// The completion key of a job.
enum _QelPoolJobKind {
    QelJobAddTask = 0x2001,
    QelJobStartTask = 0x2002,
    QelJobPauseTask = 0x2003,
    QelJobStopTask = 0x2004,
    QelJobInstallTask = 0x2005,
    QelJobAddHistory = 0x2006,
    QelJobRemoveHistory = 0x2007,
    QelJobInstallHistory = 0x2008,
    QelJobParseDownloadUrl = 0x3000,
    QelJobDownloadConfig = 0x4000,
    QelJobDownloadMarket = 0x4001,
    QelJobGeneralStats = 0x5000,
    QelJobUiApplyStats = 0x5001,
    QelJobWdjConnectStats = 0x5002,
    QelJobInstallStats = 0x5003,
    QelJobApkUpdateStats = 0x5004,
    QelJobDownloadFileStats = 0x5005,
    QelJobCheckApkUpdate = 0x5006,
};

// The job record; the pool never touches the OVERLAPPED header.
struct _QelPoolJob {
    OVERLAPPED overlapped;
    int a;
    int b;
    void* payload;
};

// Worker threads fed through an I/O completion port. Each job kind calls one
// handler; the handler owns the job's payload.
class QELNET_API QelThreadPool {
public:
    QelThreadPool();
    virtual ~QelThreadPool();

    int Start(unsigned workers);
    void Stop();
    int PostJob(int kind, int a, int b, void* payload);
    static DWORD WINAPI _WorkerThread(void* pool);

protected:
    virtual int _AddTask(int id) = 0;
    // The task jobs carry the task's id in b.
    virtual int _StartTask(int id) = 0;
    virtual int _PauseTask(int id) = 0;
    virtual int _StopTask(int id) = 0;
    virtual int _InstallTask(int id) = 0;
    virtual int _AddHistory(QelDownloadSpace::_QelDownloadTask* task) = 0;
    virtual int _RemoveHistory(int row) = 0;
    virtual int _InstallHistory(int row) = 0;
    virtual int _ParseDownloadUrl(wchar_t* link) = 0;
    virtual int _DownloadConfig() = 0;
    virtual int _DownloadMarket(int flag) = 0;
    virtual void _PostInstallerGeneralStats(int softtype, int origin) = 0;
    virtual void _PostUiApplyStats(QelStatsSpace::QELInstallerUIApplyInfo* info) = 0;
    virtual void _PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats* stats) = 0;
    virtual void _PostInstallerInstallStats(QelStatsSpace::AppInstallStats* stats) = 0;
    virtual void _PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats* stats) = 0;
    virtual void _PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats* stats) = 0;
    virtual void _CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline* update) = 0;
    virtual void _CheckApkUpdate1(QelGpkSpace::QelGpkInfoElement* info) = 0;

    HANDLE m_hWorkers[4];
    HANDLE m_hPort;
    unsigned m_nWorkers;

private:
    void Dispatch(ULONG_PTR kind, _QelPoolJob* job);
};

class QelDownloadManager2;

// Downloads through the engine in the "xl" folder beside the library.
class QELNET_API QelDownloadManager : public QelThreadPool {
public:
    typedef void (*ChangeNoticeCallBack)(QelDownloadSpace::_QelDownloadChangeData* notices, int count);
    typedef int (*ItemCallBack)(QelDownloadSpace::_QelDownloadTask* task);
    typedef void (*RefreshCallBack)(int row, QelDownloadSpace::_QelDownloadTask* task);
    typedef void (*StatusCallBack)(int row, QelDownloadSpace::_QelDownloadStatus status, const wchar_t* message);
    typedef void (*DeleteCallBack)(int row);
    typedef void (*ProgressCallBack)(long engineTaskId, QelDownloadSpace::_QelDownloadStatus status,
                                     const wchar_t* folder, const wchar_t* fileName, float done);

    // The engine's initialise and shut-down calls run on a thread of their own.
    class QELNET_API _QelXunleiManager {
    public:
        _QelXunleiManager();
        virtual ~_QelXunleiManager();
        int m_initialised;
        HANDLE m_hReady;
        HANDLE m_hQuit;
        HANDLE m_hThread;
        DWORD m_threadId;

    private:
        static DWORD WINAPI EngineThread(void* self);
    };

    static QelDownloadManager* GetDownloadInstance();
    static void ReleaseDownloadInstance();
    static QelDownloadManager* m_pDownloadManager;

    int AddDownloadTask(const wchar_t* link);
    int StartDownloadTask(int row);
    int PauseDownloadTask(int row);
    int RemoveDownloadTask(int row);
    int StartDownloadTask1(int id);
    int PauseDownloadTask1(int id);
    int RemoveDownloadTask1(int id);
    int RemoveDownloadHistory(int row);
    int InstallDownloadHistory(int row);
    void SetChangeNoticeCallBack(ChangeNoticeCallBack callBack);
    const wchar_t* ParseChangeNoticeStatus();

    QelDownloadManager();
    ~QelDownloadManager() override;

protected:
    int _AddTask(int id) override;
    int _StartTask(int id) override;
    int _PauseTask(int id) override;
    int _StopTask(int id) override;
    int _InstallTask(int id) override;
    int _AddHistory(QelDownloadSpace::_QelDownloadTask* task) override;
    int _RemoveHistory(int row) override;
    int _InstallHistory(int row) override;
    int _ParseDownloadUrl(wchar_t* link) override;
    int _DownloadConfig() override;
    int _DownloadMarket(int flag) override;
    void _PostInstallerGeneralStats(int, int) override {}
    void _PostUiApplyStats(QelStatsSpace::QELInstallerUIApplyInfo*) override {}
    void _PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats*) override {}
    void _PostInstallerInstallStats(QelStatsSpace::AppInstallStats*) override {}
    void _PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats*) override {}
    void _PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats*) override {}
    void _CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline*) override {}
    void _CheckApkUpdate1(QelGpkSpace::QelGpkInfoElement*) override {}

private:
    virtual int AddDownloadTask(const wchar_t* url, const wchar_t* referrer, const wchar_t* fileName);

public:
    virtual int ui_InitList(ItemCallBack callBack);
    virtual int ui_AddItem(int id, ItemCallBack callBack);
    virtual void ui_RefreshItem(int id, RefreshCallBack callBack);
    virtual void ui_ChangeStatus(int id, StatusCallBack callBack);
    virtual void ui_DeleteItem(int id, DeleteCallBack callBack);
    virtual void ui_GetInstallStatus(unsigned int crc, QelDownloadSpace::_QelDownloadStatus status,
                                     StatusCallBack callBack);
    virtual int ui_InitHistory(ItemCallBack callBack);
    virtual int ui_AddHistory(unsigned int crc, ItemCallBack callBack);
    virtual void ui_DeleteHistory(unsigned int crc, DeleteCallBack callBack);

private:
    virtual int StartDownload(int id);

protected:
    virtual void raw_StopDownload(long& engineTaskId);

private:
    virtual void GetDownloadTaskStatus();
    virtual int PrepareDownload(int startStatusThread);
    virtual int PauseDownload(int id);
    virtual int StopDownload(int id);
    virtual int UseXLDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                              const wchar_t* referrer, unsigned long* startTick, long& engineTaskId);

protected:
    // The single-file start: the owner's engine downloads one file and a
    // thread of its own reports progress through the call-back.
    int StartDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                      ProgressCallBack callBack, long& engineTaskId, LPTHREAD_START_ROUTINE threadProc,
                      QelDownloadManager* owner);
    int DownloadIsSuccessful(QelDownloadSpace::_QelDownloadTask* task, int postStats);
    void DownloadIsFailed(QelDownloadSpace::_QelDownloadTask* task, unsigned long engineError);
    void AddChangeNoticeData(int id, int row, unsigned int crc, QelDownloadSpace::_QelDownloadChangeStatus status,
                             QelDownloadSpace::_QelDownloadChangeType type);
    std::wstring GetDownloadFileName(const wchar_t* folder, const wchar_t* name);
    void PlayDownloadSound();
    int StartMultiTaskStatusThread();
    int CheckIsStopMultiTaskThread();
    // Ends every thread that may call into this object; each destructor
    // runs it first, so no job, poll or progress report meets a half-torn
    // object.
    void StopWork();
    // A copy of the task with that id; false when it is not listed.
    bool CopyTask(int id, QelDownloadSpace::_QelDownloadTask& copy);
    int InsertTask(const QelDownloadSpace::_QelDownloadTask& task);
    void SetTaskStatus(int id, QelDownloadSpace::_QelDownloadStatus status);
    void TrackThread(HANDLE thread);
    HANDLE CancelEvent() const { return m_hCancel; }

    static DWORD WINAPI _MultiTaskStatusThread(void* self);
    static DWORD WINAPI _GetDownloadFileStatusThread(void* param);

    QelDownloadSpace::QelDownSetting m_setting;
    std::map<int, QelDownloadSpace::_QelDownloadTask> m_tasks;
    volatile LONG m_tasksLock;
    ChangeNoticeCallBack m_noticeCallBack;
    std::vector<QelDownloadSpace::_QelDownloadChangeData> m_notices;
    volatile LONG m_noticesLock;
    std::map<unsigned int, QelDownloadSpace::_QelDownloadTask> m_history;
    volatile LONG m_historyLock;
    _QelXunleiManager m_xunlei;
    HANDLE m_hStatusThread;
    HANDLE m_hStatusStop;
    HANDLE m_hCancel;

private:
    void SendChangeNotices();
    void SaveDownloadTaskList();
    void CalcDownloadingStatus(QelDownloadSpace::_QelDownloadTask& task);
    int FindTaskByRow(int row);
    int PositionOfTask(int id);
    int PostRowJob(int kind, int row);
    // A task job for the task in the host's row: 0, and no job, when the row
    // holds no open task.
    int PostRowTaskJob(int kind, int row);
    // A task job by id: 0, and no job, for a task that is not open.
    int PostTaskJob(int kind, int id);
    // Open: listed, and its removal has not run. The task jobs act on open
    // tasks only, so nothing starts a removed task or names it in a notice
    // after its removal notice.
    bool TaskIsOpen(int id);
    // Closes an open task for its removal; false when it was not open.
    bool CloseTask(int id);

    // Tasks whose removal has run, until the host deletes them; under the
    // task map's lock.
    std::set<int> m_closedTasks;
    // The task jobs' work on a task (its start, pause, install and removal)
    // runs one at a time, so a removal never meets a start half done.
    std::mutex m_taskJobLock;
    std::vector<HANDLE> m_singleFileThreads;
    volatile LONG m_singleFileLock;
};

// The record a single-file progress thread receives and frees.
struct SingleFileDownloadParam {
    long engineTaskId;
    wchar_t folder[260];
    wchar_t fileName[128];
    QelDownloadManager::ProgressCallBack callBack;
    HANDLE cancel;  // the owner's cancel event (a duplicate the thread closes)
};

// The same manager over the download engine, with share links resolved
// before a task is made and no link listed twice.
class QELNET_API QelDownloadManager2 : public QelDownloadManager {
public:
    static QelDownloadManager2* GetDownloadInstance();
    static void ReleaseDownloadInstance();
    static QelDownloadManager2* m_pDownloadManager;

    int AddDownloadTask(const wchar_t* link);

    QelDownloadManager2();
    ~QelDownloadManager2() override;

private:
    int AddDownloadTask(const wchar_t* url, const wchar_t* referrer, const wchar_t* fileName) override;

public:
    int StartDownload(int id) override;

protected:
    void raw_StopDownload(long& engineTaskId) override;

public:
    void GetDownloadTaskStatus() override;
    int PrepareDownload(int startStatusThread) override;
    int PauseDownload(int id) override;
    int StopDownload(int id) override;

private:
    int UseXLDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url, const wchar_t* referrer,
                      unsigned long* startTick, long& engineTaskId) override;

protected:
    int StartDownload(const wchar_t* folder, const wchar_t* fileName, const wchar_t* url,
                      ProgressCallBack callBack, long& engineTaskId, LPTHREAD_START_ROUTINE threadProc,
                      QelDownloadManager* owner);
    int _ParseDownloadUrl(wchar_t* link) override;
    static DWORD WINAPI _GetDownloadFileStatusThread(void* param);

private:
    void CalcDownloadingStatus(QelDownloadSpace::_QelDownloadTask& task, const void* queryRecord);
    int CheckDownloadTaskInList(const QelDownloadSpace::_QelDownloadTask& task);
    // Whether this manager holds a reference on the engine's initialisation.
    int m_engineReference;
};

// The record a host window receives with a check answer, valid while the
// message is being handled.
struct _QelUpdateCheckResult {
    int type;
    int status1;
    int status2;
    wchar_t text[4096];
};

// Keeps the host's components current from the update configuration.
class QELNET_API QelUpdateManager : public QelDownloadManager2 {
public:
    struct _QelUpdateDownloadTask {
        QelNetSpace::_QelUpdateType type;
        HWND window;
        unsigned int message;
        int taskId;
    };
    enum _QelUpdateMode { QelUpdateNothing = 0, QelUpdateReplaceFile = 1, QelUpdateMarketPackage = 2 };

    static QelUpdateManager* GetUpdateInstance();
    static void ReleaseUpdateInstance();
    static QelUpdateManager* m_pUpdateManager;

    void CheckForUpdates(QelNetSpace::_QelUpdateType type, HWND window, unsigned int message);
    int ManualUpdateProcess(QelNetSpace::_QelUpdateType type, HWND window, unsigned int message, int unused);
    int AutoDownloadQelMarket(int flag);

    QelUpdateManager();
    ~QelUpdateManager() override;

protected:
    int _DownloadConfig() override;
    int _DownloadMarket(int flag) override;

private:
    int DownloadUpdateConfig();
    int CheckUpdateConfig(QelNetSpace::_QelUpdateType type, QelNetSpace::_UpdateElement* element);
    void SendCheckResultMessageToUi(int downloaded);
    static std::wstring GetFileNameFromUpdateType(QelNetSpace::_QelUpdateType type, double version);
    static _QelUpdateMode GetUpdateModeFromType(QelNetSpace::_QelUpdateType type);
    int ReplaceUpdateFile(const wchar_t* downloaded, QelNetSpace::_QelUpdateType type,
                          QelNetSpace::_UpdateElement* element);
    int SaveMarketConfig(const wchar_t* name);
    bool GetUpdatingTaskFromId(int taskId, _QelUpdateDownloadTask& task);
    void ClearUpdatingTaskList();
    int CheckDownloadFileMd5(const wchar_t* path, QelNetSpace::_QelUpdateType type);
    std::wstring ConfigPath();
    static void _DownloadUpdateFileCallBack(long taskId, QelDownloadSpace::_QelDownloadStatus status,
                                            const wchar_t* folder, const wchar_t* name, float done);

    std::list<_QelUpdateDownloadTask> m_pendingChecks;
    volatile LONG m_pendingLock;
    std::list<_QelUpdateDownloadTask> m_updatingTasks;
    volatile LONG m_updatingLock;
    wchar_t m_configPath[260];
    volatile LONG m_configPathLock;
    HANDLE m_hConfigSemaphore;
    HANDLE m_hUpdateCancel;
};

// Usage statistics and app-update checks, posted to the API host.
class QELNET_API QelStatisticsManager : public QelThreadPool {
public:
    static QelStatisticsManager* GetStatisticsInstance();
    static void ReleaseStatisticsInstance();
    static QelStatisticsManager* m_pStatisticsManager;

    void PostInstallerGeneralStats(int softtype, int origin);
    void PostInstallerUIApplyStats(QelStatsSpace::QELInstallerUIApplyInfo& info);
    void PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats* stats);
    void PostInstallerInstallStats(QelStatsSpace::AppInstallStats* stats, QelGpkSpace::QelGpkInfoElement* info);
    void PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats* stats);
    void PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats* stats);
    void CheckApkUpdate(QelGpkSpace::QelGpkInfoElement* info);
    int CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline* update);
    bool PostData(const char* body);
    int SaveBodyFile(void* request);

    QelStatisticsManager();
    ~QelStatisticsManager() override;

protected:
    int _AddTask(int) override { return 0; }
    int _StartTask(int) override { return 0; }
    int _PauseTask(int) override { return 0; }
    int _StopTask(int) override { return 0; }
    int _InstallTask(int) override { return 0; }
    int _AddHistory(QelDownloadSpace::_QelDownloadTask*) override { return 0; }
    int _RemoveHistory(int) override { return 0; }
    int _InstallHistory(int) override { return 0; }
    int _ParseDownloadUrl(wchar_t*) override { return 0; }
    int _DownloadConfig() override { return 0; }
    int _DownloadMarket(int) override { return 0; }
    void _PostInstallerGeneralStats(int softtype, int origin) override;
    void _PostUiApplyStats(QelStatsSpace::QELInstallerUIApplyInfo* info) override;
    void _PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats* stats) override;
    void _PostInstallerInstallStats(QelStatsSpace::AppInstallStats* stats) override;
    void _PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats* stats) override;
    void _PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats* stats) override;
    void _CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline* update) override;
    void _CheckApkUpdate1(QelGpkSpace::QelGpkInfoElement*) override {}

private:
    std::string BuildPcClientInfo(int& softtype, int& origin);
    std::string BuildPhoneInfo();
    std::string BuildUiRecordInfo(QelStatsSpace::QELInstallerUIApplyInfo& info);
    std::string BuildWdjConnectInfo(QelStatsSpace::QelWdjConnectStats* stats);
    std::string BuildInstallInfo(QelStatsSpace::AppInstallStats* stats);
    std::string BuildApkUpdateInfo(QelStatsSpace::QelApkUpdateStats* stats);
    std::string BuildDownloadFileInfo(QelStatsSpace::QelDownloadFileStats* stats);
    std::string BuildGetApkUpdateInfo(QelGpkSpace::QelAppUpdateOnline& update);
    static const char* ParseSourceCode(unsigned source);
    // True once a phone is attached; false when the manager is shutting down.
    bool WaitForPhone();

    HANDLE m_hCancel;
};
