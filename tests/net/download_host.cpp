/*
 * Turns the download managers' callbacks into state a test can poll. A host installs a recorder as
 * its manager's change callback, the recorder appends each batch of notices to the slot of that
 * manager, and the waiting methods rescan copies of that slot. Notices, row counters and the shown
 * record are file-wide, so a new host for the same manager number starts by clearing the previous
 * host's notices.
 */
#include "download_host.h"

#include "package_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace qel_test {

namespace {

std::mutex g_lock;
// Indexed by the manager number, 1 or 2; slot 0 stays empty.
std::vector<Notice> g_notices[3];
QelDownloadSpace::_QelDownloadTask g_shown;
// Set while a host that deletes the rows of removed tasks runs.
std::atomic<QelDownloadManager*> g_deleting[3];

// The callback receives no context argument, so the slot is fixed at compile time, one
// instantiation per manager.
template <int Which>
void Record(QelDownloadSpace::_QelDownloadChangeData* notices, int count) {
    std::vector<int> removed;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (int i = 0; i < count; ++i) {
            g_notices[Which].push_back({notices[i].type, notices[i].status, notices[i].crc, notices[i].taskId,
                                        notices[i].row});
            if (notices[i].type == QelDownloadSpace::QelChangeTaskList &&
                notices[i].status == QelDownloadSpace::QelChangeRemoved)
                removed.push_back(notices[i].taskId);
        }
    }
    // Runs after g_lock is released, so the manager is not called back while the lock is held.
    if (QelDownloadManager* manager = g_deleting[Which])
        for (int id : removed) manager->ui_DeleteItem(id, [](int) {});
}

int g_nextRow[3];
template <int Which>
int GiveRow(QelDownloadSpace::_QelDownloadTask*) {
    // Rows count up from 0 and are not reused: the first task shown gets 0, the second 1.
    return g_nextRow[Which]++;
}

void Show(int, QelDownloadSpace::_QelDownloadTask* task) { g_shown = *task; }

}  // namespace

std::wstring DownloadLink(const std::string& url, const std::string& name, const std::string& rest) {
    const std::string text = url + "|" + qel_fixture::UrlEncode(name) + "|" + rest;
    std::wstring link = L"/d tobrelin://";
    for (char c : qel_fixture::Base64(text)) link += static_cast<wchar_t>(c);
    return link;
}

std::string ToString(const std::vector<Notice>& notices) {
    std::string text;
    for (const Notice& n : notices)
        text += "(" + std::to_string(n.type) + "," + std::to_string(n.status) + "," + std::to_string(n.id) + "," +
                std::to_string(n.row) + ") ";
    return text;
}

ManagerHost::ManagerHost(int which_, QelDownloadManager* own, OnRemoved onRemoved)
    : which(which_), manager_(own), owned_(own != nullptr) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_notices[which].clear();
        g_nextRow[which] = 0;
    }
    if (!manager_)
        manager_ = which == 1 ? QelDownloadManager::GetDownloadInstance() : QelDownloadManager2::GetDownloadInstance();
    // Set before the callback is installed, so the first removed notice already finds its manager.
    g_deleting[which] = onRemoved == OnRemoved::DeleteRow ? manager_ : nullptr;
    manager_->SetChangeNoticeCallBack(which == 1 ? Record<1> : Record<2>);
}

ManagerHost::~ManagerHost() {
    if (owned_)
        delete manager_;
    else if (which == 1)
        QelDownloadManager::ReleaseDownloadInstance();
    else
        QelDownloadManager2::ReleaseDownloadInstance();
    g_deleting[which] = nullptr;
}

int ManagerHost::Add(const std::wstring& link, bool withRow) {
    const int id = which == 1 ? manager_->AddDownloadTask(link.c_str())
                              : static_cast<QelDownloadManager2*>(manager_)->AddDownloadTask(link.c_str());
    // A refused link (id of 0 or below) gets no row, nor does a task whose added notice fails to
    // come in time.
    if (withRow && id > 0 && WaitForTask(id, QelDownloadSpace::QelChangeAdded)) {
        EXPECT_EQ(1, manager_->ui_AddItem(id, which == 1 ? GiveRow<1> : GiveRow<2>));
    }
    return id;
}

std::vector<Notice> ManagerHost::Notices() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_notices[which];
}

std::vector<Notice> ManagerHost::NoticesOf(int id) const {
    std::vector<Notice> mine;
    for (const Notice& n : Notices())
        if (n.id == id) mine.push_back(n);
    return mine;
}

bool ManagerHost::WaitFor(const std::function<bool(const Notice&)>& match) {
    // Notices come once a second; a download of the tests' sizes is done
    // well inside a minute.
    for (int i = 0; i < 600; ++i) {
        // Each pass starts from the first notice, so one that arrived before the call matches too.
        for (const Notice& n : Notices())
            if (match(n)) return true;
        Sleep(100);
    }
    return false;
}

bool ManagerHost::WaitForStatus(int id, QelDownloadSpace::_QelDownloadStatus status) {
    for (int i = 0; i < 100; ++i, Sleep(100))
        if (Task(id).status == status) return true;
    return false;
}

QelDownloadSpace::_QelDownloadTask ManagerHost::Task(int id) {
    // Reset first, so an id the manager does not show yields a default record instead of the
    // previous task's.
    g_shown = QelDownloadSpace::_QelDownloadTask();
    manager_->ui_RefreshItem(id, Show);
    return g_shown;
}

}  // namespace qel_test
