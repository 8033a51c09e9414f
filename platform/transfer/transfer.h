// The transfer core of our download engines: a table of HTTP(S) transfers
// by id, each run on a thread of its own over libcurl, writing into partial
// data that a later start (also of another process) continues. A transfer is
// finished only when every byte the server declared is on disk; the file
// then takes its name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "partial_files.h"

namespace qel_transfer {

enum TaskState { kConnecting = 0, kDownloading = 2, kPaused = 10, kFinished = 11, kFailed = 12 };

// Why a transfer failed.
enum TransferError {
    kNoError = 0,
    kNetworkError = 1,    // no connection, a cut, a stall; the bytes so far are kept
    kServerError = 2,     // an error status from the server
    kShortBody = 3,       // the body ended before the declared size
    kFileError = 4,       // the partial data or the file could not be written
    kChangedOnServer = 5  // the server's file is not the one the partial data began; they are dropped
};

struct TransferRequest {
    std::string url;
    std::string referrer;  // empty: none
    std::string cookie;    // empty: none
    TransferFiles files;
};

struct TaskInfo {
    int state = kConnecting;
    uint64_t total = 0;      // 0 while unknown
    uint64_t received = 0;   // bytes this task has received
    uint64_t completed = 0;  // bytes of the file on disk, earlier partial data included
    int error = kNoError;
    int httpStatus = 0;
};

class Task;

class TransferTable {
public:
    TransferTable();
    // Stops every transfer.
    ~TransferTable();
    TransferTable(const TransferTable&) = delete;
    TransferTable& operator=(const TransferTable&) = delete;

    // A new task for request, not started. With continuePartial the target
    // must have partial data of the same URL; otherwise any partial data of
    // the target is dropped. Fails (-1) for an empty URL or target and for a
    // target that another task of the table already writes. 0 and the id.
    int Create(const TransferRequest& request, bool continuePartial, int& id);
    // Starts or continues; 0, or -1 for an unknown id. A running or finished
    // task is left as it is.
    int Start(int id);
    // Ends a running transfer (paused, its bytes kept); 0, -1 unknown id.
    int Stop(int id);
    // Forgets a task that does not run; 0, -1 unknown id, -2 still running.
    int Remove(int id);
    bool Query(int id, TaskInfo& info) const;
    bool Request(int id, TransferRequest& request) const;
    // Bytes per second for each transfer started afterwards; 0: no limit.
    void SetSpeedLimit(uint64_t bytesPerSecond);
    // Stops and forgets every task.
    void Clear();

private:
    std::shared_ptr<Task> Find(int id) const;

    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<Task>> tasks_;
    int nextId_ = 1;
    uint64_t speedLimit_ = 0;
};

}  // namespace qel_transfer
