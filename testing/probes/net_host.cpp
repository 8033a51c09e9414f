// A host program of the network library for the tests that need the library
// in a folder of its own (with or without its "xl" engines, with its own
// qelSet.ini): it adds download links and reports what the managers made.
//   add1 <link>   QelDownloadManager's AddDownloadTask result
//   add2 <link>   QelDownloadManager2's
//   wait2         the first task manager 2 announced: "<id>|<name>|<url>|<referrer>", or "none"
#include "QelNet.h"
#include "command_loop.h"
#include "support/test_files.h"

#include <atomic>

namespace {

std::atomic<int> g_added{0};

void Notices(QelDownloadSpace::_QelDownloadChangeData* notices, int count) {
    for (int i = 0; i < count; ++i)
        if (notices[i].type == QelDownloadSpace::QelChangeTaskList && notices[i].status == QelDownloadSpace::QelChangeAdded &&
            g_added == 0)
            g_added = notices[i].taskId;
}

std::string g_shown;
void Show(int, QelDownloadSpace::_QelDownloadTask* task) {
    g_shown = qel_test::Utf8(task->name) + "|" + qel_test::Utf8(task->url) + "|" + qel_test::Utf8(task->ref);
}

std::string Answer(const std::string& command) {
    const std::string word = command.substr(0, command.find(' '));
    const std::wstring link = qel_test::Wide(command.size() > word.size() ? command.substr(word.size() + 1) : "");
    if (word == "add1") return std::to_string(QelDownloadManager::GetDownloadInstance()->AddDownloadTask(link.c_str()));
    QelDownloadManager2* manager = QelDownloadManager2::GetDownloadInstance();
    manager->SetChangeNoticeCallBack(Notices);
    if (word == "add2") return std::to_string(manager->AddDownloadTask(link.c_str()));
    if (word != "wait2") return "unknown command";
    // A share page is fetched and read first; a minute is plenty here.
    for (int i = 0; i < 600 && g_added == 0; ++i) Sleep(100);
    if (g_added == 0) return "none";
    manager->ui_RefreshItem(g_added, Show);
    return std::to_string(g_added) + "|" + g_shown;
}

}  // namespace

int main() {
    const int result = qel_probe::RunCommandLoop(Answer);
    QelDownloadManager2::ReleaseDownloadInstance();
    QelDownloadManager::ReleaseDownloadInstance();
    return result;
}
