#include "package/notice_poster.h"

namespace qel_internal {

namespace {

// The thread takes the notices in bursts of about this many, none held
// longer than kGatherMs, so that the unpack wakes it once per burst rather
// than once per block.
const size_t kBurst = 32;
const DWORD kGatherMs = 20;

}  // namespace

NoticePoster::NoticePoster() {
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&changed_);
}

NoticePoster::~NoticePoster() {
    if (!thread_) return;
    AcquireSRWLockExclusive(&lock_);
    stopping_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

void NoticePoster::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!thread_) thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!thread_) {
        PostMessageW(window, message, wParam, lParam);
        return;
    }
    AcquireSRWLockExclusive(&lock_);
    queue_.push_back(Notice{window, message, wParam, lParam});
    // The thread wakes for the first notice and then for a whole burst.
    const bool wake = queue_.size() == 1 || queue_.size() >= kBurst;
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeAllConditionVariable(&changed_);
}

void NoticePoster::Flush() {
    AcquireSRWLockExclusive(&lock_);
    flushing_ = true;
    WakeAllConditionVariable(&changed_);
    while (!queue_.empty() || posting_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    flushing_ = false;
    ReleaseSRWLockExclusive(&lock_);
}

DWORD WINAPI NoticePoster::Run(void* self) {
    static_cast<NoticePoster*>(self)->PostQueued();
    return 0;
}

void NoticePoster::PostQueued() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (queue_.empty() && !stopping_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (queue_.size() < kBurst && !stopping_ && !flushing_)
            SleepConditionVariableSRW(&changed_, &lock_, kGatherMs, 0);
        if (queue_.empty()) break;
        std::deque<Notice> burst;
        burst.swap(queue_);
        posting_ = true;
        ReleaseSRWLockExclusive(&lock_);
        for (const Notice& notice : burst) PostMessageW(notice.window, notice.message, notice.wParam, notice.lParam);
        AcquireSRWLockExclusive(&lock_);
        posting_ = false;
        WakeAllConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

}  // namespace qel_internal
