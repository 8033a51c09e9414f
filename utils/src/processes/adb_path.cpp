// Which adb executable the package library drives: a running "qel_adb.exe"
// the caller accepts, else the library's own drv\qel_adb.exe.
#include "QelUtils.h"
#include "core/module_state.h"
#include "processes/process_paths.h"

// psapi.dll itself, so the library also loads where kernel32 lacks the K32
// forms.
#define PSAPI_VERSION 1
#include <psapi.h>

#include <cwchar>

namespace {

const wchar_t kAdbExe[] = L"qel_adb.exe";

// Shared by both path functions; empty until set.
wchar_t g_adbPath[MAX_PATH];

// Offers the first running adb to filter and caches it when accepted.
void TakeRunningAdb(int (*filter)(const wchar_t*), unsigned long pid) {
    if (!pid || !filter) return;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (!process) return;
    wchar_t image[MAX_PATH] = {};
    DWORD n = GetProcessImageFileNameW(process, image, MAX_PATH);
    CloseHandle(process);
    if (n == 0) return;
    std::wstring path = qel_internal::DevicePathToDrivePath(image);
    if (filter(path.c_str()) && path.size() < MAX_PATH) wcscpy(g_adbPath, path.c_str());
}

// Puts the library's own adb into the cache; null (and an empty cache) when
// the file is missing or there is no module folder.
const wchar_t* TakeOwnAdb() {
    const wchar_t* dir = qel_internal::ModuleDir();
    if (!dir[0]) return nullptr;
    int n = _snwprintf(g_adbPath, MAX_PATH, L"%s\\drv\\%s", dir, kAdbExe);
    if (n < 0 || n >= MAX_PATH) {
        g_adbPath[0] = L'\0';
        return nullptr;
    }
    if (GetFileAttributesW(g_adbPath) == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            g_adbPath[0] = L'\0';
            return nullptr;
        }
    }
    return g_adbPath;
}

}  // namespace

const wchar_t* QelUtilsBase::GetCurrentAdbProcessPath(int (*filter)(const wchar_t* adbPath)) {
    if (g_adbPath[0]) return g_adbPath;
    TakeRunningAdb(filter, GetProcessId(kAdbExe));
    if (g_adbPath[0]) return g_adbPath;
    return TakeOwnAdb();
}

const wchar_t* QelUtilsBase::GetCurrentQelAdbProcessPath(int (*filter)(const wchar_t* adbPath)) {
    TakeRunningAdb(filter, GetProcessId(kAdbExe));
    return TakeOwnAdb();
}
