/*
 * Keeps the tasks by id and passes each call on to the task it names. The table's lock guards the
 * map, the next id and the speed limit, while a task looks after its own thread. Calls that may
 * wait for a thread are made after the lock is released, on a shared pointer that keeps the task
 * alive even if it is removed meanwhile.
 */
#include <vector>

#include "transfer_task.h"

namespace qel_transfer {

void EnsureHttpLibrary();

TransferTable::TransferTable() { EnsureHttpLibrary(); }

TransferTable::~TransferTable() { Clear(); }

std::shared_ptr<Task> TransferTable::Find(int id) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = tasks_.find(id);
    return it == tasks_.end() ? nullptr : it->second;
}

int TransferTable::Create(const TransferRequest& request, bool continuePartial, int& id) {
    if (request.url.empty() || request.files.target.empty()) return -1;
    std::lock_guard<std::mutex> hold(lock_);
    // Compared without regard to case, as Windows file names usually are. The lock is held from
    // here to the insertion, so two calls cannot both claim one target.
    for (const auto& entry : tasks_)
        if (_wcsicmp(entry.second->Request().files.target.c_str(), request.files.target.c_str()) == 0) return -1;
    if (continuePartial) {
        PartialState saved;
        if (!ReadPartialState(request.files, saved) || saved.url != request.url) return -1;
    } else {
        // Reached only after the check above, so the partial data of a target another task holds
        // is not deleted.
        DeletePartialData(request.files);
    }
    id = nextId_++;
    tasks_[id] = std::make_shared<Task>(request);
    return 0;
}

int TransferTable::Start(int id) {
    std::shared_ptr<Task> task = Find(id);
    if (!task) return -1;
    // The limit is copied under the lock and used outside it, because Task::Start may join the
    // thread of an earlier run. A later SetSpeedLimit does not reach this run.
    uint64_t limit;
    {
        std::lock_guard<std::mutex> hold(lock_);
        limit = speedLimit_;
    }
    task->Start(limit);
    return 0;
}

int TransferTable::Stop(int id) {
    std::shared_ptr<Task> task = Find(id);
    if (!task) return -1;
    task->Stop();
    return 0;
}

int TransferTable::Remove(int id) {
    std::shared_ptr<Task> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = tasks_.find(id);
        if (it == tasks_.end()) return -1;
        if (it->second->Running()) return -2;
        // Holds the task past the erase, so that its destructor does not run while lock_ is held.
        gone = it->second;
        tasks_.erase(it);
    }
    return 0;  // the ended thread is joined outside the lock, by gone's destructor
}

bool TransferTable::Query(int id, TaskInfo& info) const {
    std::shared_ptr<Task> task = Find(id);
    if (!task) return false;
    info = task->Info();
    return true;
}

bool TransferTable::Request(int id, TransferRequest& request) const {
    std::shared_ptr<Task> task = Find(id);
    if (!task) return false;
    request = task->Request();
    return true;
}

void TransferTable::SetSpeedLimit(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> hold(lock_);
    speedLimit_ = bytesPerSecond;
}

void TransferTable::Clear() {
    std::map<int, std::shared_ptr<Task>> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gone.swap(tasks_);
    }
    // Stopped outside the lock: a stop waits for its thread.
    for (auto& entry : gone) entry.second->Stop();
}

}  // namespace qel_transfer
