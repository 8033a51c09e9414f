// One transfer and the thread that runs it.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "transfer.h"

namespace qel_transfer {

// Owns the request and the worker thread of one transfer. Start and Stop take turns through
// control_, while the atomics let other threads query a running transfer without waiting for it.
class Task {
public:
    explicit Task(const TransferRequest& request) : request_(request) {}
    // Joins the worker, which uses this object until it ends; destroying a joinable std::thread
    // would terminate the process.
    ~Task() { Stop(); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    void Start(uint64_t speedLimit);
    void Stop();
    bool Running() const { return running_; }
    TaskInfo Info() const;
    const TransferRequest& Request() const { return request_; }

private:
    friend class TransferRun;
    void Run(uint64_t speedLimit);

    // Const, so the worker and callers of Request can read it without a lock.
    const TransferRequest request_;
    std::mutex control_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> state_{kConnecting};
    std::atomic<int> error_{kNoError};
    std::atomic<int> httpStatus_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> completed_{0};
};

}  // namespace qel_transfer
