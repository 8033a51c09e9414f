// The host's call-backs of the download managers: each gets a copy of the
// record, never the record the workers change.
#include "QelNet.h"

#include "QelUtils.h"
#include "core/counter_lock.h"

using QelDownloadSpace::_QelDownloadTask;
using qel_net::CounterLock;

// ---- host call-backs ----

int QelDownloadManager::ui_InitList(ItemCallBack callBack) {
    if (!callBack) return 0;
    QelUtilsDownload list;
    _QelDownloadTask* saved = nullptr;
    const int count = list.ReadDownloadList(&saved);
    if (count <= 0 || !saved) return 0;
    // Preparation comes before the first call-back, so on failure the host has been given no rows.
    if (!PrepareDownload(1)) {
        list.ReleseDownloadList(saved);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // Finished records are left to ui_InitHistory, which reads the same saved list.
        if (saved[i].status == QelDownloadSpace::QelDownStatusFinished) continue;
        _QelDownloadTask copy = saved[i];
        // The row is stored in the copy before InsertTask, so the task enters the manager already
        // knowing its place in the host's list.
        copy.listRow = callBack(&copy);
        InsertTask(copy);
    }
    list.ReleseDownloadList(saved);
    return 1;
}

int QelDownloadManager::ui_InitHistory(ItemCallBack callBack) {
    if (!callBack) return 0;
    QelUtilsDownload list;
    _QelDownloadTask* saved = nullptr;
    const int count = list.ReadDownloadList(&saved);
    if (count <= 0 || !saved) return 0;
    for (int i = 0; i < count; ++i) {
        // The history is keyed by crc, and 0 stands for no key; the other history calls refuse it
        // as well.
        if (saved[i].status != QelDownloadSpace::QelDownStatusFinished || saved[i].crc == 0) continue;
        _QelDownloadTask copy = saved[i];
        copy.listRow = callBack(&copy);
        CounterLock hold(&m_historyLock);
        m_history.emplace(copy.crc, copy);
    }
    list.ReleseDownloadList(saved);
    return 1;
}

int QelDownloadManager::ui_AddItem(int id, ItemCallBack callBack) {
    if (id < 0 || !callBack) return 0;
    _QelDownloadTask copy;
    if (!CopyTask(id, copy)) return 0;
    const int row = callBack(&copy);
    {
        // The lock is taken only after the call-back, since CounterLock is not re-entrant: host
        // code that came back for the same lock on this thread would spin forever. The task may
        // have gone in the meantime, so it is looked up again.
        CounterLock hold(&m_tasksLock);
        auto found = m_tasks.find(id);
        if (found != m_tasks.end()) found->second.listRow = row;
    }
    return row >= 0 ? 1 : 0;
}

void QelDownloadManager::ui_RefreshItem(int id, RefreshCallBack callBack) {
    if (id < 0 || !callBack) return;
    _QelDownloadTask copy;
    if (CopyTask(id, copy)) callBack(copy.listRow, &copy);
}

void QelDownloadManager::ui_ChangeStatus(int id, StatusCallBack callBack) {
    if (id < 0 || !callBack) return;
    _QelDownloadTask copy;
    if (CopyTask(id, copy)) callBack(copy.listRow, copy.status, copy.message);
}

// The host removes its row first, then the stored rows follow: deleting row 2 turns rows 3 and 4
// into 2 and 3. Both sides must make the same shift, or later call-backs would name the wrong row.
void QelDownloadManager::ui_DeleteItem(int id, DeleteCallBack callBack) {
    if (id < 0 || !callBack) return;
    _QelDownloadTask copy;
    if (!CopyTask(id, copy)) return;
    callBack(copy.listRow);
    CounterLock hold(&m_tasksLock);
    // Only a task that had a row moves the rows below it up.
    if (copy.listRow >= 0)
        for (auto& entry : m_tasks)
            if (entry.second.listRow > copy.listRow) --entry.second.listRow;
    m_tasks.erase(id);
    m_closedTasks.erase(id);
}

void QelDownloadManager::ui_GetInstallStatus(unsigned int crc, QelDownloadSpace::_QelDownloadStatus status,
                                             StatusCallBack callBack) {
    if (!crc || !callBack) return;
    int row = -1;
    {
        CounterLock hold(&m_historyLock);
        auto found = m_history.find(crc);
        if (found != m_history.end()) row = found->second.listRow;
    }
    // The row stays negative when the crc is not in the history or its record has no row yet. The
    // status comes from the caller, not from the record.
    if (row >= 0) callBack(row, status, nullptr);
}

int QelDownloadManager::ui_AddHistory(unsigned int crc, ItemCallBack callBack) {
    if (!crc || !callBack) return 0;
    _QelDownloadTask copy;
    {
        CounterLock hold(&m_historyLock);
        auto found = m_history.find(crc);
        // A row of 0 or more means the host already shows the record, so it is not added twice.
        if (found == m_history.end() || found->second.listRow >= 0) return 0;
        copy = found->second;
    }
    const int row = callBack(&copy);
    CounterLock hold(&m_historyLock);
    auto found = m_history.find(crc);
    // A negative row from the host leaves the record open to another attempt, though this call
    // still returns 1.
    if (found != m_history.end()) found->second.listRow = row;
    return 1;
}

void QelDownloadManager::ui_DeleteHistory(unsigned int crc, DeleteCallBack callBack) {
    if (!crc || !callBack) return;
    _QelDownloadTask copy;
    {
        CounterLock hold(&m_historyLock);
        auto found = m_history.find(crc);
        if (found == m_history.end() || found->second.listRow < 0) return;
        copy = found->second;
    }
    callBack(copy.listRow);
    // The downloaded file goes with the entry; the entry is removed even if the file cannot be
    // deleted.
    DeleteFileW(GetDownloadFileName(copy.path, copy.name).c_str());
    CounterLock hold(&m_historyLock);
    // The removed row is known to be 0 or more here, so records without a row, being negative, are
    // never shifted.
    for (auto& entry : m_history)
        if (entry.second.listRow > copy.listRow) --entry.second.listRow;
    m_history.erase(crc);
}
