/*
 * Walks the top-level windows on a thread of its own, every 50 ms, and posts the answer once to
 * each new visible dialog of this process. The constructor fills known_ before that thread starts,
 * so it needs no lock there; afterwards the lock guards known_ and said_. The destructor waits for
 * the thread, because the walk uses the object until it ends.
 */
#include "support/dialog_answer.h"

#include <process.h>

#include <algorithm>

namespace qel_test {

namespace {

// Bounded, so a thread that stopped handling messages never holds the watch.
std::wstring TextOf(HWND window) {
    wchar_t text[512] = L"";
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, &copied);
    return text;
}

}  // namespace

DialogAnswerer::DialogAnswerer(int answer) : answer_(answer) {
    EnumWindows(&DialogAnswerer::Note, reinterpret_cast<LPARAM>(this));
    thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DialogAnswerer::Watch, this, 0, nullptr));
}

DialogAnswerer::~DialogAnswerer() {
    stop_ = true;
    // Without a thread there was no watch, and nothing to wait for.
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

std::vector<std::wstring> DialogAnswerer::Said() const {
    std::lock_guard<std::mutex> hold(lock_);
    return said_;
}

unsigned __stdcall DialogAnswerer::Watch(void* self) {
    auto* answerer = static_cast<DialogAnswerer*>(self);
    while (!answerer->stop_) {
        EnumWindows(&DialogAnswerer::Visit, reinterpret_cast<LPARAM>(answerer));
        Sleep(50);
    }
    return 0;
}

BOOL CALLBACK DialogAnswerer::Note(HWND window, LPARAM self) {
    reinterpret_cast<DialogAnswerer*>(self)->known_.push_back(window);
    return TRUE;
}

BOOL CALLBACK DialogAnswerer::Visit(HWND window, LPARAM self) {
    auto* answerer = reinterpret_cast<DialogAnswerer*>(self);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    if (process != GetCurrentProcessId() || wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    std::lock_guard<std::mutex> hold(answerer->lock_);
    // A dialog stays on the screen a moment after it was answered.
    if (std::find(answerer->known_.begin(), answerer->known_.end(), window) != answerer->known_.end()) return TRUE;
    // A message box keeps its text in a control with the id 0xFFFF; a dialog without one gives its
    // title.
    const HWND message = GetDlgItem(window, 0xFFFF);
    answerer->known_.push_back(window);
    answerer->said_.push_back(TextOf(message ? message : window));
    // Posted rather than sent, so the watch does not wait, with the lock held, for whatever the
    // dialog does next.
    PostMessageW(window, WM_COMMAND, answerer->answer_, 0);
    return TRUE;
}

}  // namespace qel_test
