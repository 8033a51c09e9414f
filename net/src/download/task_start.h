// Starting a listed task, the same in both download managers: a file
// already at the task's target makes it a task to install; otherwise the
// manager's engine starts it, and the listed task keeps the engine's id and
// shows whether it runs. Either way the host hears that its status changed;
// of a task no longer listed it hears nothing.
#pragma once

#include "QelNet.h"

#include <functional>
#include <map>
#include <string>

namespace qel_net {

// What a manager lends the start: its task list with the list's lock, its
// change notices for the task list, and its engine.
struct TaskStartParts {
    std::map<int, QelDownloadSpace::_QelDownloadTask>& tasks;
    volatile LONG& tasksLock;
    std::function<void(int id, QelDownloadSpace::_QelDownloadChangeStatus status)> notice;
    // The file the task makes.
    std::function<std::wstring(const QelDownloadSpace::_QelDownloadTask& task)> target;
    // 1 when the engine runs the task; engineId is the task's before and the
    // one to keep after.
    std::function<int(const QelDownloadSpace::_QelDownloadTask& task, long& engineId)> startEngine;
};

// The result of the start job: 1 when the task runs or is there already.
// The install job goes to jobs.
int StartListedTask(QelThreadPool& jobs, int id, const TaskStartParts& manager);

}  // namespace qel_net
