// XLDownload.dll, our second download engine over the same transfer core as
// download_engine.dll, with the interface the network library binds by name
// from its "xl" sub-folder. A download of target keeps its partial data in
// "<target>.td" and its state in "<target>.td.cfg"; the finished file
// appears under the target's name only when every declared byte is there.
// Texts are wide; results are 0 for success or one of the codes below.
#pragma once

#include <windows.h>

#ifdef XLDOWNLOAD_EXPORTS
#define XLDOWNLOAD_API __declspec(dllexport)
#else
#define XLDOWNLOAD_API __declspec(dllimport)
#endif

// Task states reported by XLQueryTaskInfo.
enum {
    kXLConnecting = 0,
    kXLDownloading = 2,
    kXLPaused = 10,
    kXLFinished = 11,
    kXLFailed = 12
};

// Results.
enum : DWORD {
    kXLSuccess = 0,
    kXLBadArgument = 0x10000001,
    kXLUnknownTask = 0x10000002,
    kXLTdFileExists = 0x10000010,  // the target has partial data: continue it with XLContinueTaskFromTdFile
    kXLNetworkError = 0x10000101,
    kXLServerError = 0x10000102,
    kXLShortBody = 0x10000103,
    kXLFileError = 0x10000104,
    kXLChangedOnServer = 0x10000105
};

#ifdef __cplusplus
extern "C" {
#endif

XLDOWNLOAD_API BOOL __cdecl XLInitDownloadEngine(void);
// Stops and forgets every task.
XLDOWNLOAD_API BOOL __cdecl XLUninitDownloadEngine(void);
// Starts a download of url into the full path target; kXLTdFileExists (and
// no task) when the target has partial data.
XLDOWNLOAD_API DWORD __cdecl XLURLDownloadToFile(const wchar_t* target, const wchar_t* url, const wchar_t* referrer,
                                                 LONG* taskId);
// For a failed task the result tells why (one of the codes above).
XLDOWNLOAD_API DWORD __cdecl XLQueryTaskInfo(LONG taskId, LONG* state, ULONGLONG* fileSize,
                                             ULONGLONG* receivedSize);
// Pauses, keeping the bytes; the task keeps its id, given back in newTaskId.
XLDOWNLOAD_API DWORD __cdecl XLPauseTask(LONG taskId, LONG* newTaskId);
XLDOWNLOAD_API DWORD __cdecl XLContinueTask(LONG taskId);
// Continues the partial data "<target>.td" as a new running task.
XLDOWNLOAD_API DWORD __cdecl XLContinueTaskFromTdFile(const wchar_t* tdFile, LONG* taskId);
// Ends and forgets a task; its partial data stays.
XLDOWNLOAD_API DWORD __cdecl XLStopTask(LONG taskId);
// The text of a result, cut to fit buffer (capacity characters, terminator
// included); kXLBadArgument for an unknown code.
XLDOWNLOAD_API DWORD __cdecl XLGetErrorMsg(DWORD code, wchar_t* buffer, int capacity);

#ifdef __cplusplus
}
#endif
