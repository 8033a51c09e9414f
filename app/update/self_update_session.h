// One download of the setup, from "更新" until the dialog ends it: the
// engine transfer it owns and the end of the thread that runs it. The
// dialog may end it at any moment, also before the thread has made its
// transfer; a transfer the thread makes after that never starts.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>

class SelfUpdateSession {
public:
    explicit SelfUpdateSession(HWND dialog) : dialog_(dialog) {}
    SelfUpdateSession(const SelfUpdateSession&) = delete;
    SelfUpdateSession& operator=(const SelfUpdateSession&) = delete;

    // The window that the thread reports to.
    HWND Dialog() const { return dialog_; }

    // The thread's side. Takes the transfer the thread made and starts it;
    // false when it does not run: the session has ended (the transfer is
    // then stopped and released at once) or the engine would not start it.
    bool Start(int transfer);
    // Waits up to ms; true once the session has ended.
    bool PauseUnlessEnded(DWORD ms);
    // The thread is done with the session (also when it never ran).
    void ThreadEnded();

    // The dialog's side: no transfer of this session runs afterwards; waits
    // for the thread's end. Later calls do nothing.
    void End();

private:
    const HWND dialog_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool threadEnded_ = false;
    int transfer_ = 0;  // 0 until the thread has made one
};
