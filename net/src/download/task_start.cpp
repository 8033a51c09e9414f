/*
 * Starts a task by working on a copy of it and writing the outcome back under its id.
 * ChangeListedTask holds the list's lock only for each short change, so the engine start and the
 * notices run without it. The task can vanish in between, which is why every write looks the id up
 * again and drops the change when it is gone.
 */
#include "download/task_start.h"

#include "QelUtils.h"
#include "core/counter_lock.h"
#include "core/module_folder.h"

namespace qel_net {

namespace {

using QelDownloadSpace::_QelDownloadTask;

// The task may have left the list since it was copied.
template <typename Change>
void ChangeListedTask(const TaskStartParts& manager, int id, Change change) {
    CounterLock hold(&manager.tasksLock);
    auto found = manager.tasks.find(id);
    if (found != manager.tasks.end()) change(found->second);
}

bool CopyListedTask(const TaskStartParts& manager, int id, _QelDownloadTask& copy) {
    bool listed = false;
    ChangeListedTask(manager, id, [&](_QelDownloadTask& task) {
        copy = task;
        listed = true;
    });
    return listed;
}

}  // namespace

int StartListedTask(QelThreadPool& jobs, int id, const TaskStartParts& manager) {
    if (id <= 0) return 0;
    _QelDownloadTask task;
    int result = 0;
    if (CopyListedTask(manager, id, task)) {
        const std::wstring target = manager.target(task);
        if (FileExists(target)) {
            ChangeListedTask(manager, id, [&](_QelDownloadTask& listed) {
                listed.status = QelDownloadSpace::QelDownStatusTaskExists;
                listed.size = QelUtilsBase::CalcFileSize(target.c_str());
            });
            // The size is stored before this notice, so a host that reads the task on hearing it
            // finds the new value.
            manager.notice(id, QelDownloadSpace::QelChangeProgress);
            jobs.PostJob(QelJobInstallTask, id, 0, nullptr);
            result = 1;
        } else {
            // Starts as the stored id, so the engine can go on with an earlier task. Whatever
            // startEngine leaves here is stored, even after a failure.
            long engineId = task.engineTaskId;
            result = manager.startEngine(task, engineId);
            ChangeListedTask(manager, id, [&](_QelDownloadTask& listed) {
                listed.engineTaskId = static_cast<int>(engineId);
                listed.status =
                    result ? QelDownloadSpace::QelDownStatusDownloading : QelDownloadSpace::QelDownStatusFailed;
            });
        }
        manager.notice(id, QelDownloadSpace::QelChangeStatus);
    }
    return result;
}

}  // namespace qel_net
