// A host of the download managers inside a test: it records the change
// notices of each manager, gives new tasks their rows as a host's list
// would, deletes rows of removed tasks when told to, and builds
// "tobrelin://" links.
#pragma once

#include "QelNet.h"

#include <functional>
#include <string>
#include <vector>

namespace qel_test {

// "/d tobrelin://..." for an address, a name and the icon part.
std::wstring DownloadLink(const std::string& url, const std::string& name, const std::string& rest = "icon.png");

struct Notice {
    int type, status;
    unsigned crc;
    int id, row;
    bool operator==(const Notice& other) const {
        return type == other.type && status == other.status && crc == other.crc && id == other.id &&
               row == other.row;
    }
};
std::string ToString(const std::vector<Notice>& notices);

// What the host does with a task's removed notice: leave its row for now, or
// delete it (ui_DeleteItem) at once, as a host's list would.
enum class OnRemoved { KeepRow, DeleteRow };

// One of the two download managers as the tests drive it.
class ManagerHost {
public:
    // 1: QelDownloadManager (XLDownload.dll), 2: QelDownloadManager2
    // (download_engine.dll); the process's instance, or own, which the host
    // then deletes.
    explicit ManagerHost(int which, QelDownloadManager* own = nullptr, OnRemoved onRemoved = OnRemoved::KeepRow);
    ~ManagerHost();
    QelDownloadManager* Manager() const { return manager_; }
    // The new task's id; the host gives it its row unless told not to.
    int Add(const std::wstring& link, bool withRow = true);
    std::vector<Notice> Notices() const;
    // The notices of one task (history notices by the task's file CRC).
    std::vector<Notice> NoticesOf(int id) const;
    // Waits (at most a minute) until a notice matches; false when none did.
    bool WaitFor(const std::function<bool(const Notice&)>& match);
    bool WaitForTask(int id, int status) {
        return WaitFor([=](const Notice& n) { return n.type == 0 && n.id == id && n.status == status; });
    }
    // Waits (at most ten seconds) until the task's record shows the status.
    bool WaitForStatus(int id, QelDownloadSpace::_QelDownloadStatus status);
    // The task's record as the manager shows it to its host.
    QelDownloadSpace::_QelDownloadTask Task(int id);
    const int which;

private:
    QelDownloadManager* manager_;
    const bool owned_;
};

}  // namespace qel_test
