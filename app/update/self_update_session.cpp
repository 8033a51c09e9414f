#include "update/self_update_session.h"

#include <chrono>

#include "download_engine.h"

namespace {

// Once its transfer is released the thread has only local steps left; the
// bound keeps a dialog from hanging on a thread that never gets the CPU.
const std::chrono::milliseconds kThreadEndBound(5000);

void StopAndRelease(int transfer) {
    stop_task(transfer);
    delete_task(transfer);
}

}  // namespace

bool SelfUpdateSession::Start(int transfer) {
    {
        // Under the lock: End either finds the transfer stored and started,
        // or has ended the session before it could start.
        std::lock_guard<std::mutex> hold(lock_);
        if (!ended_) {
            transfer_ = transfer;
            return start_task(transfer) == 0;
        }
    }
    StopAndRelease(transfer);
    return false;
}

bool SelfUpdateSession::PauseUnlessEnded(DWORD ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return ended_; });
}

void SelfUpdateSession::ThreadEnded() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        threadEnded_ = true;
    }
    changed_.notify_all();
}

void SelfUpdateSession::End() {
    int transfer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (ended_) return;
        ended_ = true;
        transfer = transfer_;
    }
    changed_.notify_all();
    if (transfer) StopAndRelease(transfer);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, kThreadEndBound, [this] { return threadEnded_; });
}
