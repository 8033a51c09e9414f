// The exported functions of download_engine.dll over the transfer core.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "download_engine.h"
#include "engine_target.h"
#include "transfer.h"

using namespace download_engine;

namespace {

const wchar_t kPartialSuffix[] = L".qdl";

// Made on first use and never destroyed: at process exit the transfer
// threads are gone already and must not be waited for.
qel_transfer::TransferTable& Table() {
    static auto* table = new qel_transfer::TransferTable();
    return *table;
}

// Shared by both create functions, which differ only in continuePartial. The caller's *taskId is
// written only on success; every failure returns kEngineBadArgument and leaves it as it was.
int CreateTask(bool continuePartial, const char* url, int urlLength, const char* referrer, int referrerLength,
               const char* cookie, int cookieLength, const char* folder, int folderLength, const char* fileName,
               int fileNameLength, int* taskId) {
    if (!taskId) return kEngineBadArgument;
    qel_transfer::TransferRequest request;
    request.url = Argument(url, urlLength);
    request.referrer = Argument(referrer, referrerLength);
    request.cookie = Argument(cookie, cookieLength);
    std::string name = Argument(fileName, fileNameLength);
    if (name.empty()) name = FileNameFromUrl(request.url);
    std::wstring target = TargetPath(FromAnsi(Argument(folder, folderLength)), FromAnsi(name));
    // One test covers an empty folder and a name that is not plain, since TargetPath answers both
    // with an empty path.
    if (target.empty()) return kEngineBadArgument;
    request.files = qel_transfer::FilesFor(target, kPartialSuffix);
    int id = 0;
    // The table's own error code is not passed on: any non-zero result becomes kEngineBadArgument.
    if (Table().Create(request, continuePartial, id) != 0) return kEngineBadArgument;
    *taskId = id;
    return 0;
}

// Uses the same suffix as CreateTask, so a caller that passes a task's target path reaches the
// files of that task.
qel_transfer::TransferFiles FilesOfPath(const char* path, int pathLength) {
    return qel_transfer::FilesFor(FromAnsi(Argument(path, pathLength)), kPartialSuffix);
}

// The file name of the target, as the caller's narrow text.
std::string ReportedName(const std::wstring& target) {
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // kept as the name.
    std::wstring name = target.substr(target.find_last_of(L'\\') + 1);
    // The first call only measures and the second converts. The length is passed explicitly, so n
    // counts no terminator.
    int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

}  // namespace

extern "C" {

int __cdecl init(int) {
    // Makes the table ahead of the first task; the other functions would otherwise make it when
    // they first need it.
    Table();
    return 0;
}

int __cdecl uninit(void) {
    // Empties the table but keeps the object, so later calls still find a table to work with.
    Table().Clear();
    return 0;
}

int __cdecl create_new_task(const char* url, int urlLength, const char* referrer, int referrerLength,
                            const char* cookie, int cookieLength, const char* folder, int folderLength,
                            const char* fileName, int fileNameLength, int* taskId) {
    return CreateTask(false, url, urlLength, referrer, referrerLength, cookie, cookieLength, folder, folderLength,
                      fileName, fileNameLength, taskId);
}

int __cdecl create_continued_task(const char* url, int urlLength, const char* referrer, int referrerLength,
                                  const char* cookie, int cookieLength, const char* folder, int folderLength,
                                  const char* fileName, int fileNameLength, int* taskId) {
    return CreateTask(true, url, urlLength, referrer, referrerLength, cookie, cookieLength, folder, folderLength,
                      fileName, fileNameLength, taskId);
}

// Here and in the next two functions the table's result goes to the caller unchanged, so its codes
// have to match those in the public header.
int __cdecl start_task(int taskId) { return Table().Start(taskId); }

int __cdecl stop_task(int taskId) { return Table().Stop(taskId); }

int __cdecl delete_task(int taskId) { return Table().Remove(taskId); }

int __cdecl query_task_info(int taskId, DownloadEngineTaskInfo* info) {
    qel_transfer::TaskInfo task;
    qel_transfer::TransferRequest request;
    // Both lookups must succeed before the record is touched, so a query for an unknown id leaves
    // the caller's data as it was.
    if (!info || !Table().Query(taskId, task) || !Table().Request(taskId, request)) return kEngineBadArgument;
    // Clears the reserved bytes and the part of name behind nameLength, which nothing below fills.
    std::memset(info, 0, sizeof *info);
    info->state = task.state;
    info->error = task.error;
    info->httpStatus = task.httpStatus;
    info->totalSize = task.total;
    info->receivedSize = task.received;
    info->completedSize = task.completed;
    std::string name = ReportedName(request.files.target);
    // A name longer than the 1036 bytes of the field is cut to fit. It may fill the field
    // completely, so readers must go by nameLength and not look for a terminator.
    info->nameLength = static_cast<int32_t>(std::min(name.size(), sizeof info->name));
    std::memcpy(info->name, name.data(), info->nameLength);
    return 0;
}

int __cdecl is_tempfile_exist(const char* path, int pathLength) {
    // Reduces the answer to exactly 1 or 0.
    return qel_transfer::PartialDataExists(FilesOfPath(path, pathLength)) ? 1 : 0;
}

int __cdecl delete_tempfile(const char* path, int pathLength) {
    // The result is 0 also when the path had no partial data.
    qel_transfer::DeletePartialData(FilesOfPath(path, pathLength));
    return 0;
}

int __cdecl set_speed_limit(int kilobytesPerSecond) {
    // Zero is refused because the table takes 0 as "no limit", which is what cancel_speed_limit
    // passes.
    if (kilobytesPerSecond <= 0) return kEngineBadArgument;
    // Widened before the multiplication: 2097152 KB/s times 1024 is 2147483648, one more than a
    // 32-bit int can hold.
    Table().SetSpeedLimit(static_cast<uint64_t>(kilobytesPerSecond) * 1024);
    return 0;
}

int __cdecl cancel_speed_limit(void) {
    Table().SetSpeedLimit(0);
    return 0;
}

}  // extern "C"

// Bound by the network library but not carried out.
#define NOT_CARRIED_OUT(name) \
    extern "C" int __cdecl name(void) { return kEngineBadArgument; }
// To carry out one of these names, remove its line here and define the function above; keeping
// both would define the same C name twice.
NOT_CARRIED_OUT(parse_url)
NOT_CARRIED_OUT(is_support_schema)
NOT_CARRIED_OUT(url_info_to_str)
NOT_CARRIED_OUT(parse_filename)
NOT_CARRIED_OUT(set_proxy_info)
NOT_CARRIED_OUT(get_peer_id)
NOT_CARRIED_OUT(set_hub_proxy)
NOT_CARRIED_OUT(set_thunder_version)
NOT_CARRIED_OUT(set_product_flag)
NOT_CARRIED_OUT(set_cur_language)
NOT_CARRIED_OUT(verify_proxy)
NOT_CARRIED_OUT(set_res_use_strategy)
NOT_CARRIED_OUT(set_thread_num)
NOT_CARRIED_OUT(set_retry_strategy)
NOT_CARRIED_OUT(get_failure_detail)
NOT_CARRIED_OUT(notify_hub_deleted)
NOT_CARRIED_OUT(notify_hub_moved)
NOT_CARRIED_OUT(set_task_type)
NOT_CARRIED_OUT(update_datafile)
NOT_CARRIED_OUT(query_part_cid)
NOT_CARRIED_OUT(get_task_gcid)
NOT_CARRIED_OUT(register_client)
NOT_CARRIED_OUT(set_res_query_cid)
NOT_CARRIED_OUT(set_stat_ref_url)
NOT_CARRIED_OUT(set_report_strategy)
NOT_CARRIED_OUT(set_upload_speed_limit)
NOT_CARRIED_OUT(set_cookie)
NOT_CARRIED_OUT(set_complete_file_name)
NOT_CARRIED_OUT(set_file_name)
NOT_CARRIED_OUT(notify_del_uncomp_task)
NOT_CARRIED_OUT(set_product_identifier)
NOT_CARRIED_OUT(set_listen_port)
