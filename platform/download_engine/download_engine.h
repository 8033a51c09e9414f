// download_engine.dll, our download engine in place of the outside one: HTTP
// and HTTPS transfers, each on a thread of its own, with partial data beside
// the target ("<target>.qdl" and its state "<target>.qdl.cfg") that a later
// create_continued_task continues, in this process or the next.
//
// The main program imports the functions by ordinal (its import library,
// libdownload_engine.a, names only the ordinals); the network library binds
// all 44 names at run time. Texts are narrow, in the ANSI code page, each
// with its length in bytes (a null text with length 0 is empty; a negative
// length means "up to the terminator"). Results: 0 for success.
// cdecl: the caller removes the arguments, so the functions that are bound
// but not carried out accept whatever a caller passes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef DOWNLOAD_ENGINE_EXPORTS
#define DOWNLOAD_ENGINE_API __declspec(dllexport)
#else
#define DOWNLOAD_ENGINE_API __declspec(dllimport)
#endif

// States of a task.
enum {
    kEngineConnecting = 0,   // created, or started and waiting for the server
    kEngineDownloading = 2,
    kEnginePaused = 10,      // stopped; start_task continues it
    kEngineFinished = 11,    // every declared byte is in the file, which has its name
    kEngineFailed = 12       // server error, cut or short body; start_task tries again from the bytes kept
};

// Results besides 0.
enum {
    kEngineBadArgument = -1,  // also: unknown task id, a target another task writes, no partial data to continue
    kEngineTaskRunning = -2   // delete_task on a running task: stop it first
};

#pragma pack(push, 1)
struct DownloadEngineTaskInfo {
    int32_t state;
    int32_t error;              // why a failed task failed (0 none, 1 network, 2 server, 3 short body, 4 file, 5 file changed on the server)
    int32_t httpStatus;         // of the last reply
    unsigned char reserved1[16];
    uint64_t totalSize;         // 0 while unknown
    uint64_t receivedSize;      // bytes this task received; grows while it downloads
    uint64_t completedSize;     // bytes of the file so far, continued partial data included
    unsigned char reserved2[4];
    int32_t nameLength;         // bytes of name
    char name[1036];            // the file name in the target folder, not terminated
};
#pragma pack(pop)
static_assert(sizeof(DownloadEngineTaskInfo) == 1096, "the query record is 1096 bytes");
static_assert(offsetof(DownloadEngineTaskInfo, totalSize) == 28, "total size at byte 28");
static_assert(offsetof(DownloadEngineTaskInfo, receivedSize) == 36, "received size at byte 36");
static_assert(offsetof(DownloadEngineTaskInfo, completedSize) == 44, "completed size at byte 44");
static_assert(offsetof(DownloadEngineTaskInfo, nameLength) == 56, "name length at byte 56");
static_assert(offsetof(DownloadEngineTaskInfo, name) == 60, "name at byte 60");

#ifdef __cplusplus
extern "C" {
#endif

// Start-up (reserved 0) and shut-down; shut-down stops and forgets every task.
DOWNLOAD_ENGINE_API int __cdecl init(int reserved);
DOWNLOAD_ENGINE_API int __cdecl uninit(void);

// A task for url into folder\fileName (an empty fileName takes the last part
// of the URL's path), not started. The file name must be one plain name.
// create_new_task drops any partial data of the target; create_continued_task
// fails unless the target has partial data of the same URL.
DOWNLOAD_ENGINE_API int __cdecl create_new_task(const char* url, int urlLength, const char* referrer,
                                                int referrerLength, const char* cookie, int cookieLength,
                                                const char* folder, int folderLength, const char* fileName,
                                                int fileNameLength, int* taskId);
DOWNLOAD_ENGINE_API int __cdecl create_continued_task(const char* url, int urlLength, const char* referrer,
                                                      int referrerLength, const char* cookie, int cookieLength,
                                                      const char* folder, int folderLength, const char* fileName,
                                                      int fileNameLength, int* taskId);
// Starts or continues (also a failed task).
DOWNLOAD_ENGINE_API int __cdecl start_task(int taskId);
// Pauses a running task, keeping its bytes; other tasks are left as they are.
DOWNLOAD_ENGINE_API int __cdecl stop_task(int taskId);
// Forgets a task that does not run (-2 while it runs); its partial data stays.
DOWNLOAD_ENGINE_API int __cdecl delete_task(int taskId);
// Non-zero once the engine does not know the id.
DOWNLOAD_ENGINE_API int __cdecl query_task_info(int taskId, DownloadEngineTaskInfo* info);

// Partial data of a target path: non-zero when present; removal.
DOWNLOAD_ENGINE_API int __cdecl is_tempfile_exist(const char* path, int pathLength);
DOWNLOAD_ENGINE_API int __cdecl delete_tempfile(const char* path, int pathLength);

// Kilobytes per second for each transfer started afterwards; cancel: no limit.
DOWNLOAD_ENGINE_API int __cdecl set_speed_limit(int kilobytesPerSecond);
DOWNLOAD_ENGINE_API int __cdecl cancel_speed_limit(void);

#ifdef __cplusplus
}
#endif

// The 44 names the network library binds, in its order; the 32 not
// declared above are not carried out and return -1.
#define DOWNLOAD_ENGINE_EXPORT_NAMES                                                                          \
    "parse_url", "is_support_schema", "url_info_to_str", "parse_filename", "is_tempfile_exist",                \
        "delete_tempfile", "init", "uninit", "start_task", "stop_task", "create_new_task",                    \
        "create_continued_task", "delete_task", "query_task_info", "set_proxy_info", "get_peer_id",           \
        "set_hub_proxy", "set_thunder_version", "set_product_flag", "set_cur_language", "verify_proxy",       \
        "set_speed_limit", "cancel_speed_limit", "set_res_use_strategy", "set_thread_num",                    \
        "set_retry_strategy", "get_failure_detail", "notify_hub_deleted", "notify_hub_moved", "set_task_type", \
        "update_datafile", "query_part_cid", "get_task_gcid", "register_client", "set_res_query_cid",         \
        "set_stat_ref_url", "set_report_strategy", "set_upload_speed_limit", "set_cookie",                    \
        "set_complete_file_name", "set_file_name", "notify_del_uncomp_task", "set_product_identifier",        \
        "set_listen_port"
