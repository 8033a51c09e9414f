// Answers the dialogs a window test cannot reach from its own thread while
// they run modally: message boxes and the program's own dialogs.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qel_test {

// While it lives, a thread of its own ends every dialog of this process
// that comes on the screen with the command `answer`, and keeps what each
// said: a message box's text, else the dialog's title. Windows that were
// there before it are left alone.
class DialogAnswerer {
public:
    explicit DialogAnswerer(int answer);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // What the dialogs answered so far said, in the order they came.
    std::vector<std::wstring> Said() const;

private:
    static unsigned __stdcall Watch(void* self);
    static BOOL CALLBACK Note(HWND window, LPARAM self);
    static BOOL CALLBACK Visit(HWND window, LPARAM self);

    int answer_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<HWND> known_;  // there before, or answered
    std::vector<std::wstring> said_;
    HANDLE thread_ = nullptr;
};

}  // namespace qel_test
