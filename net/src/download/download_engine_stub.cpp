/*
 * Binds the engine library into one static stub and counts the users of its initialisation.
 * BindDownloadEngine loads it on first use; AcquireEngineInit works only after that, and each
 * success is paired with one ReleaseEngineInit. One mutex guards the binding and the count, but
 * calls made through the returned pointer run outside it. EngineText prepares strings for the
 * engine, and EngineTaskInfo decodes the record it fills in.
 */
#include "download/download_engine_stub.h"

#include "core/module_folder.h"

#include <cstring>
#include <mutex>

namespace qel_net {

namespace {

const char* const kNames[] = {
    "parse_url", "is_support_schema", "url_info_to_str", "parse_filename", "is_tempfile_exist",
    "delete_tempfile", "init", "uninit", "start_task", "stop_task", "create_new_task",
    "create_continued_task", "delete_task", "query_task_info", "set_proxy_info", "get_peer_id",
    "set_hub_proxy", "set_thunder_version", "set_product_flag", "set_cur_language", "verify_proxy",
    "set_speed_limit", "cancel_speed_limit", "set_res_use_strategy", "set_thread_num",
    "set_retry_strategy", "get_failure_detail", "notify_hub_deleted", "notify_hub_moved", "set_task_type",
    "update_datafile", "query_part_cid", "get_task_gcid", "register_client", "set_res_query_cid",
    "set_stat_ref_url", "set_report_strategy", "set_upload_speed_limit", "set_cookie",
    "set_complete_file_name", "set_file_name", "notify_del_uncomp_task", "set_product_identifier",
    "set_listen_port"};
static_assert(sizeof kNames / sizeof kNames[0] == 44, "the engine is bound by 44 names");

std::mutex g_lock;
DownloadEngineDllStub g_stub;
int g_initReferences = 0;

// Finds the address by name, so the order of kNames is free as long as bound was filled in the
// same order. A name not in the table leaves the pointer as it was, which is null after the reset
// in Load.
template <typename Function>
void Take(FARPROC (&bound)[44], const char* name, Function& function) {
    for (size_t i = 0; i < 44; ++i)
        if (strcmp(kNames[i], name) == 0) function = reinterpret_cast<Function>(reinterpret_cast<void*>(bound[i]));
}

bool Load() {
    if (!ModuleFolder()[0]) return false;
    const std::wstring folder = EngineFolder();
    // The current directory is part of the DLL search order, so libraries the engine itself needs
    // can be found in its folder during the load.
    if (!SetCurrentDirectoryW(folder.c_str())) return false;
    const std::wstring path = folder + L"\\download_engine.dll";
    HMODULE module = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? LoadLibraryW(path.c_str()) : nullptr;
    SetCurrentDirectoryW(ModuleFolder());
    if (!module) return false;
    // All 44 names are resolved before g_stub is touched, so a failed load leaves its module null
    // and a later bind starts over.
    FARPROC bound[44];
    for (size_t i = 0; i < 44; ++i) {
        bound[i] = GetProcAddress(module, kNames[i]);
        if (!bound[i]) {
            FreeLibrary(module);
            return false;
        }
    }
    g_stub = DownloadEngineDllStub{};
    g_stub.module = module;
    Take(bound, "init", g_stub.init);
    Take(bound, "uninit", g_stub.uninit);
    Take(bound, "start_task", g_stub.start_task);
    Take(bound, "stop_task", g_stub.stop_task);
    Take(bound, "create_new_task", g_stub.create_new_task);
    Take(bound, "create_continued_task", g_stub.create_continued_task);
    Take(bound, "delete_task", g_stub.delete_task);
    Take(bound, "query_task_info", g_stub.query_task_info);
    Take(bound, "is_tempfile_exist", g_stub.is_tempfile_exist);
    Take(bound, "delete_tempfile", g_stub.delete_tempfile);
    Take(bound, "set_speed_limit", g_stub.set_speed_limit);
    Take(bound, "cancel_speed_limit", g_stub.cancel_speed_limit);
    return true;
}

// Copies instead of casting because the 64-bit fields sit at 28, 36 and 44, none of them a
// multiple of 8.
template <typename T>
T At(const unsigned char* bytes, size_t offset) {
    T value;
    memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

int32_t EngineTaskInfo::State() const { return At<int32_t>(bytes, 0); }
uint64_t EngineTaskInfo::TotalSize() const { return At<uint64_t>(bytes, 28); }
uint64_t EngineTaskInfo::ReceivedSize() const { return At<uint64_t>(bytes, 36); }
uint64_t EngineTaskInfo::CompletedSize() const { return At<uint64_t>(bytes, 44); }

std::string EngineTaskInfo::Name() const {
    int32_t length = At<int32_t>(bytes, 56);
    if (length <= 0) return std::string();
    // 1036 is what remains of the 1096 bytes after offset 60, so a longer stated length cannot
    // read past the record.
    if (length > 1036) length = 1036;
    return std::string(reinterpret_cast<const char*>(bytes + 60), static_cast<size_t>(length));
}

DownloadEngineDllStub* BindDownloadEngine() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_stub.module && !Load()) return nullptr;
    return &g_stub;
}

DownloadEngineDllStub* DownloadEngine() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_stub.module ? &g_stub : nullptr;
}

bool AcquireEngineInit() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_stub.module) return false;
    if (!g_stub.initialised) {
        // Runs under the lock, so a second caller waits until the first init is done. A failure
        // changes neither flag nor count, and the next caller tries again.
        if (g_stub.init(0) != 0) return false;
        g_stub.initialised = 1;
    }
    ++g_initReferences;
    return true;
}

void ReleaseEngineInit() {
    std::lock_guard<std::mutex> hold(g_lock);
    // With two references, the first release leaves 1 and returns; the second reaches 0 and goes
    // on to uninit. A release at 0 is ignored.
    if (g_initReferences == 0 || --g_initReferences > 0) return;
    if (g_stub.module && g_stub.initialised) g_stub.uninit();
    g_stub.initialised = 0;
}

std::string EngineText(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The -1 length makes the count include the terminating zero: "abc" gives 4, and the text is
    // cut back to 3 below. 0 means the conversion failed, 1 that there is no text.
    if (bytes <= 1) return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

}  // namespace qel_net
