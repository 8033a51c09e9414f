/*
 * Wraps the download engine's calls for creating a transfer and reading its state and file name.
 */
#include "tasks/engine_transfer.h"

int CreateTransfer(const std::string& url, const std::string& folder, const std::string& name, int& id) {
    auto length = [](const std::string& s) { return static_cast<int>(s.size()); };
    // An error from continuing is dropped on purpose of the fallback: the caller sees only the
    // result of the new task.
    if (create_continued_task(url.c_str(), length(url), nullptr, 0, nullptr, 0, folder.c_str(), length(folder),
                              name.c_str(), length(name), &id) == 0)
        return 0;
    return create_new_task(url.c_str(), length(url), nullptr, 0, nullptr, 0, folder.c_str(), length(folder),
                           name.c_str(), length(name), &id);
}

const wchar_t* EngineStateWord(int engineState) {
    switch (engineState) {
        case kEngineConnecting: return L"正在连接";
        case kEngineDownloading: return L"正在下载";
        case kEnginePaused: return L"下载暂停";
        case kEngineFinished: return L"下载完成";
        case kEngineFailed: return L"下载失败";
        default: return nullptr;
    }
}

std::string ReportedName(const DownloadEngineTaskInfo& info) {
    // The length comes from the engine, so one outside the field gives an empty name and no read
    // past the array.
    const bool bounded = info.nameLength > 0 && info.nameLength <= static_cast<int>(sizeof info.name);
    return std::string(info.name, bounded ? info.nameLength : 0);
}
