/*
 * Hands progress to the main window through posted messages and holds the two task ids.
 * PostMessageW returns before the window reads anything, and the messages carry bare pointers, so
 * records and copy texts are first stored in lists under one lock and then posted.
 */
#include "install/progress_messages.h"

#include "QelGpk.h"

#include <atomic>
#include <list>
#include <mutex>

namespace qel_gpk {
namespace {

std::atomic<int> g_installTaskId{0};
std::atomic<int> g_pushTaskId{0};

// Everything posted, alive until the library is unloaded.
std::mutex g_postedLock;
// Lists, since adding a node never moves the earlier ones; a vector that grew would leave pointers
// already posted dangling.
std::list<_tagTaskInfo> g_postedRecords;
std::list<std::string> g_postedTexts;

}  // namespace

HWND FindMainWindow() { return FindWindowW(nullptr, L"Tobrelin游戏助手"); }

int InstallTaskId() { return g_installTaskId; }
int PushTaskId() { return g_pushTaskId; }
void SetPushTaskIdValue(int id) { g_pushTaskId = id; }

// Without the main window a post would land in the calling thread's own
// queue; nothing is posted then.
void PostInstallProgress(HWND window, const wchar_t* status) {
    if (!window) return;
    const _tagTaskInfo* record;
    {
        std::lock_guard<std::mutex> hold(g_postedLock);
        g_postedRecords.emplace_back();
        _tagTaskInfo& fresh = g_postedRecords.back();
        fresh.taskId = InstallTaskId();
        fresh.state = status;
        fresh.percent = -1;
        record = &fresh;
    }
    // Takes the id from the record, so both parts of the message agree even if SetTaskID runs in
    // between.
    PostMessageW(window, UM_INSTALL_PROGRESS, reinterpret_cast<WPARAM>(record), record->taskId);
}

// The limit of 50 counts bytes, and a Chinese character takes two of them in code page 936.
void PostCopyProgress(HWND window, const std::string& text) {
    // The window ignores longer texts.
    if (!window || text.size() > 50) return;
    const char* kept;
    {
        std::lock_guard<std::mutex> hold(g_postedLock);
        g_postedTexts.push_back(text);
        kept = g_postedTexts.back().c_str();
    }
    PostMessageW(window, UM_COPY_PROGRESS, 0, reinterpret_cast<LPARAM>(kept));
}

// Posts the caller's pointer without a copy, so stage must outlive the message, as a string
// literal does.
void PostInstallStage(HWND window, const char* stage) {
    if (!window) return;
    PostMessageW(window, UM_GPK_INSTALL_STAGE, 0, reinterpret_cast<LPARAM>(stage));
}

}  // namespace qel_gpk

QELGPK_API unsigned __cdecl SetTaskID(int id) {
    qel_gpk::g_installTaskId = id;
    return static_cast<unsigned>(id);
}

QELGPK_API unsigned __cdecl GetTaskID() { return static_cast<unsigned>(qel_gpk::InstallTaskId()); }

QELGPK_API unsigned __cdecl SetPushTaskID(int id) {
    qel_gpk::SetPushTaskIdValue(id);
    return static_cast<unsigned>(id);
}
