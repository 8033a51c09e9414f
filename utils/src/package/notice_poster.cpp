#include "package/notice_poster.h"

namespace qel_internal {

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
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
}

void NoticePoster::Flush() {
    AcquireSRWLockExclusive(&lock_);
    while (!queue_.empty() || posting_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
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
        if (queue_.empty()) break;
        const Notice notice = queue_.front();
        queue_.pop_front();
        posting_ = true;
        ReleaseSRWLockExclusive(&lock_);
        PostMessageW(notice.window, notice.message, notice.wParam, notice.lParam);
        AcquireSRWLockExclusive(&lock_);
        posting_ = false;
        WakeAllConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}

}  // namespace qel_internal
