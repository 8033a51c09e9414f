// A host process of download_engine.dll for the tests that kill a process in
// the middle of a transfer: "start|<url>|<folder>|<name>" answers "<id>" or
// "fail <result>"; "query <id>" answers "<state> <completed> <total>".
#include <cstdlib>
#include <string>

#include "command_loop.h"
#include "download_engine.h"

namespace {

std::string Start(const std::string& args) {
    size_t a = args.find('|'), b = args.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) return "fail bad";
    std::string url = args.substr(0, a), folder = args.substr(a + 1, b - a - 1), name = args.substr(b + 1);
    int id = 0;
    int rc = create_new_task(url.c_str(), static_cast<int>(url.size()), nullptr, 0, nullptr, 0, folder.c_str(),
                             static_cast<int>(folder.size()), name.c_str(), static_cast<int>(name.size()), &id);
    if (rc == 0) rc = start_task(id);
    return rc == 0 ? std::to_string(id) : "fail " + std::to_string(rc);
}

std::string Query(int id) {
    DownloadEngineTaskInfo info;
    if (query_task_info(id, &info) != 0) return "unknown";
    return std::to_string(info.state) + " " + std::to_string(info.completedSize) + " " +
           std::to_string(info.totalSize);
}

std::string Answer(const std::string& command) {
    if (command.compare(0, 6, "start|") == 0) return Start(command.substr(6));
    if (command.compare(0, 6, "query ") == 0) return Query(std::atoi(command.c_str() + 6));
    return "unknown command";
}

}  // namespace

int main() {
    init(0);
    return qel_probe::RunCommandLoop(Answer);
}
