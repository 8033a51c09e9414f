// The exported functions of XLDownload.dll over the transfer core.
#include <windows.h>

#include <cwchar>

#include "XLDownload.h"
#include "transfer.h"

namespace {

const wchar_t kPartialSuffix[] = L".td";

// Made on first use and never destroyed: at process exit the transfer
// threads are gone already and must not be waited for.
qel_transfer::TransferTable& Table() {
    static auto* table = new qel_transfer::TransferTable();
    return *table;
}

std::string Utf8(const wchar_t* text) {
    if (!text || !*text) return std::string();
    // The length -1 makes the count include the terminator: "ab" gives 3, so the string gets 2
    // characters. The second call writes its terminator onto the one the string already keeps.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// An error without a case of its own is reported as a network error, so a code added to the core
// needs a case here to be told apart.
DWORD ResultOf(int error) {
    switch (error) {
    case qel_transfer::kNoError: return kXLSuccess;
    case qel_transfer::kServerError: return kXLServerError;
    case qel_transfer::kShortBody: return kXLShortBody;
    case qel_transfer::kFileError: return kXLFileError;
    case qel_transfer::kChangedOnServer: return kXLChangedOnServer;
    default: return kXLNetworkError;
    }
}

// Shared by fresh and continued downloads. taskId must not be null, which both callers check, and
// it is written only once a task exists.
DWORD CreateAndStart(const qel_transfer::TransferRequest& request, bool continuePartial, LONG* taskId) {
    int id = 0;
    if (Table().Create(request, continuePartial, id) != 0) return kXLBadArgument;
    Table().Start(id);
    *taskId = id;
    return kXLSuccess;
}

}  // namespace

extern "C" {

BOOL __cdecl XLInitDownloadEngine(void) {
    // Makes the table early; the other functions would also make it on first use.
    Table();
    return TRUE;
}

BOOL __cdecl XLUninitDownloadEngine(void) {
    // Empties the table but keeps the object, so later calls still find one.
    Table().Clear();
    return TRUE;
}

DWORD __cdecl XLURLDownloadToFile(const wchar_t* target, const wchar_t* url, const wchar_t* referrer, LONG* taskId) {
    // A null referrer is allowed and becomes empty text.
    if (!target || !*target || !url || !*url || !taskId) return kXLBadArgument;
    qel_transfer::TransferRequest request;
    request.url = Utf8(url);
    request.referrer = Utf8(referrer);
    request.files = qel_transfer::FilesFor(target, kPartialSuffix);
    // Looked at before a task is created, so a refusal leaves no task behind and taskId untouched.
    if (qel_transfer::PartialDataExists(request.files)) return kXLTdFileExists;
    return CreateAndStart(request, false, taskId);
}

DWORD __cdecl XLQueryTaskInfo(LONG taskId, LONG* state, ULONGLONG* fileSize, ULONGLONG* receivedSize) {
    qel_transfer::TaskInfo info;
    if (!Table().Query(taskId, info)) return kXLUnknownTask;
    // The core's number goes out unconverted, so its states must keep the same values as the kXL
    // task states.
    if (state) *state = info.state;
    if (fileSize) *fileSize = info.total;
    if (receivedSize) *receivedSize = info.completed;
    // Success here means the query worked, whether the task is running, paused or finished; only a
    // failed task puts its own error in the result.
    return info.state == qel_transfer::kFailed ? ResultOf(info.error) : kXLSuccess;
}

// The stopped task stays in the table, which is what lets XLContinueTask start it again by the
// same id.
DWORD __cdecl XLPauseTask(LONG taskId, LONG* newTaskId) {
    if (Table().Stop(taskId) != 0) return kXLUnknownTask;
    if (newTaskId) *newTaskId = taskId;
    return kXLSuccess;
}

DWORD __cdecl XLContinueTask(LONG taskId) { return Table().Start(taskId) == 0 ? kXLSuccess : kXLUnknownTask; }

DWORD __cdecl XLContinueTaskFromTdFile(const wchar_t* tdFile, LONG* taskId) {
    size_t length = tdFile ? wcslen(tdFile) : 0;
    // At least one character must stand before the suffix, so ".td" alone is refused; "A.TD"
    // passes, as case is ignored. The length test also keeps the pointer arithmetic inside the
    // text.
    if (length <= 3 || _wcsicmp(tdFile + length - 3, kPartialSuffix) != 0 || !taskId) return kXLBadArgument;
    qel_transfer::TransferRequest request;
    // FilesFor takes the target and the suffix apart: "C:\a.zip.td" has 11 characters, and the
    // first 8 give "C:\a.zip".
    request.files = qel_transfer::FilesFor(std::wstring(tdFile, length - 3), kPartialSuffix);
    qel_transfer::PartialState saved;
    if (!qel_transfer::ReadPartialState(request.files, saved)) return kXLBadArgument;
    // The url comes from the saved state because the caller gives only the file; the referrer
    // stays empty.
    request.url = saved.url;
    return CreateAndStart(request, true, taskId);
}

DWORD __cdecl XLStopTask(LONG taskId) {
    // Stopped before it is removed; an unknown id returns here and removes nothing.
    if (Table().Stop(taskId) != 0) return kXLUnknownTask;
    Table().Remove(taskId);
    return kXLSuccess;
}

DWORD __cdecl XLGetErrorMsg(DWORD code, wchar_t* buffer, int capacity) {
    static const struct {
        DWORD code;
        const wchar_t* text;
    } kTexts[] = {
        {kXLSuccess, L"成功"},
        {kXLBadArgument, L"参数错误"},
        {kXLUnknownTask, L"任务不存在"},
        {kXLTdFileExists, L"存在未完成的下载"},
        {kXLNetworkError, L"网络连接中断"},
        {kXLServerError, L"服务器返回错误"},
        {kXLShortBody, L"文件不完整"},
        {kXLFileError, L"无法写入文件"},
        {kXLChangedOnServer, L"服务器上的文件已改变"},
    };
    if (!buffer || capacity <= 0) return kXLBadArgument;
    for (const auto& entry : kTexts) {
        if (entry.code != code) continue;
        // wcsncpy adds no terminator when the text fills the space, so the next line sets it: with
        // capacity 3 a four-character text keeps 2. Capacity 1 gives an empty text and still
        // success.
        wcsncpy(buffer, entry.text, capacity - 1);
        buffer[capacity - 1] = L'\0';
        return kXLSuccess;
    }
    return kXLBadArgument;
}

}  // extern "C"
