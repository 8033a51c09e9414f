// Worker threads on an I/O completion port, one virtual handler per job kind.
#include "QelNet.h"

#include <new>

// The null handles matter: Start creates a thread only in a slot that is null.
QelThreadPool::QelThreadPool() : m_hWorkers{}, m_hPort(nullptr), m_nWorkers(0) {}

// Stops nothing, so a started pool must go through Stop first, while the derived handlers still
// exist.
QelThreadPool::~QelThreadPool() = default;

int QelThreadPool::Start(unsigned workers) {
    // 1 to 3 workers are taken as asked; 0 or 9, say, gives 4.
    m_nWorkers = (workers >= 1 && workers <= 3) ? workers : 4;
    m_hPort = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, m_nWorkers);
    if (!m_hPort) return 0;
    for (unsigned i = 0; i < m_nWorkers; ++i) {
        // A failed creation is retried every 10 ms until it succeeds, so each slot below
        // m_nWorkers holds a handle for Stop to wait on.
        while (!m_hWorkers[i]) {
            m_hWorkers[i] = CreateThread(nullptr, 0, _WorkerThread, this, 0, nullptr);
            if (!m_hWorkers[i]) Sleep(10);
        }
    }
    return 1;
}

void QelThreadPool::Stop() {
    if (!m_hPort) return;
    // A null overlapped tells a worker to leave. One packet per worker is enough, since each exits
    // on the first it takes.
    for (unsigned i = 0; i < m_nWorkers; ++i) PostQueuedCompletionStatus(m_hPort, 0, 0, nullptr);
    // Jobs still queued are dropped with the port; a worker inside a handler
    // finishes it first.
    HANDLE port = m_hPort;
    // With the member null, PostJob refuses new jobs and a second Stop returns at once. Closing
    // the port also makes pending waits fail, which ends their workers too.
    m_hPort = nullptr;
    CloseHandle(port);
    // Stop must not run on a worker, because this would wait for its own thread.
    WaitForMultipleObjects(m_nWorkers, m_hWorkers, TRUE, INFINITE);
    for (unsigned i = 0; i < m_nWorkers; ++i) {
        CloseHandle(m_hWorkers[i]);
        m_hWorkers[i] = nullptr;
    }
}

int QelThreadPool::PostJob(int kind, int a, int b, void* payload) {
    if (!m_hPort) return 0;
    _QelPoolJob* job = new (std::nothrow) _QelPoolJob;
    if (!job) return 0;
    job->a = a;
    job->b = b;
    job->payload = payload;
    // The kind travels as the completion key and the record by its embedded OVERLAPPED. After a
    // successful post a worker may already have deleted the record, so it must not be touched
    // again. On a return of 0 no handler has seen the payload, and it stays with the caller.
    if (PostQueuedCompletionStatus(m_hPort, 0, static_cast<ULONG_PTR>(kind), &job->overlapped)) return 1;
    delete job;
    return 0;
}

DWORD WINAPI QelThreadPool::_WorkerThread(void* parameter) {
    QelThreadPool* pool = static_cast<QelThreadPool*>(parameter);
    if (!pool || !pool->m_hPort) return static_cast<DWORD>(-1);
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR kind = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!GetQueuedCompletionStatus(pool->m_hPort, &bytes, &kind, &overlapped, INFINITE) || !overlapped)
            return 0;
        // The cast holds only while overlapped is the first member of _QelPoolJob.
        _QelPoolJob* job = reinterpret_cast<_QelPoolJob*>(overlapped);
        pool->Dispatch(kind, job);
        delete job;
    }
}

// Some kinds read their number from a and others from b, so the poster must fill the matching
// field: adding a task reads a, starting one reads b. An unknown kind does nothing, and the worker
// still frees its record.
void QelThreadPool::Dispatch(ULONG_PTR kind, _QelPoolJob* job) {
    switch (kind) {
    case QelJobAddTask: _AddTask(job->a); break;
    case QelJobStartTask: _StartTask(job->b); break;
    case QelJobPauseTask: _PauseTask(job->b); break;
    case QelJobStopTask: _StopTask(job->b); break;
    case QelJobInstallTask: _InstallTask(job->a); break;
    case QelJobAddHistory: _AddHistory(static_cast<QelDownloadSpace::_QelDownloadTask*>(job->payload)); break;
    case QelJobRemoveHistory: _RemoveHistory(job->b); break;
    case QelJobInstallHistory: _InstallHistory(job->b); break;
    case QelJobParseDownloadUrl: _ParseDownloadUrl(static_cast<wchar_t*>(job->payload)); break;
    case QelJobDownloadConfig: _DownloadConfig(); break;
    case QelJobDownloadMarket: _DownloadMarket(job->b); break;
    case QelJobGeneralStats: _PostInstallerGeneralStats(job->a, job->b); break;
    case QelJobUiApplyStats:
        _PostUiApplyStats(static_cast<QelStatsSpace::QELInstallerUIApplyInfo*>(job->payload));
        break;
    case QelJobWdjConnectStats:
        _PostWdjConnectStats(static_cast<QelStatsSpace::QelWdjConnectStats*>(job->payload));
        break;
    case QelJobInstallStats:
        _PostInstallerInstallStats(static_cast<QelStatsSpace::AppInstallStats*>(job->payload));
        break;
    case QelJobApkUpdateStats:
        _PostApkUpdateStats(static_cast<QelStatsSpace::QelApkUpdateStats*>(job->payload));
        break;
    case QelJobDownloadFileStats:
        _PostDownloadFileStats(static_cast<QelStatsSpace::QelDownloadFileStats*>(job->payload));
        break;
    case QelJobCheckApkUpdate:
        _CheckApkUpdate(static_cast<QelGpkSpace::QelAppUpdateOnline*>(job->payload));
        break;
    default: break;
    }
}
