// Posting window messages from a thread of its own. Under Wine every post is
// a round trip to the Wine server; an unpack that posts a notice per 16 KiB
// block would otherwise spend about as long on its notices as on its bytes.
#pragma once

#include <windows.h>

#include <deque>

namespace qel_internal {

class NoticePoster {
public:
    NoticePoster();
    // Posts whatever is still queued before it returns.
    ~NoticePoster();
    NoticePoster(const NoticePoster&) = delete;
    NoticePoster& operator=(const NoticePoster&) = delete;

    // Queues the message for posting, in order and within some 20 ms; the
    // thread starts with the first one (without it the message is posted
    // here).
    void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Returns once everything queued has been posted.
    void Flush();

private:
    struct Notice {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    static DWORD WINAPI Run(void* self);
    void PostQueued();

    SRWLOCK lock_;
    CONDITION_VARIABLE changed_;
    std::deque<Notice> queue_;
    bool posting_ = false;
    bool flushing_ = false;
    bool stopping_ = false;
    HANDLE thread_ = nullptr;
};

}  // namespace qel_internal
