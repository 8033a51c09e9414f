// Entry point, module folder, log banner, per-user folders, error code,
// random texts and the test console shared by every process.
#include "QelUtils.h"
#include "core/module_state.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// One flag for every process that has this same library file loaded.
static volatile LONG g_attachedTest __attribute__((section(".QelShar"), shared)) = 0;

namespace {

// These buffers start zeroed, and an empty first character means "not known yet". The path getters
// return pointers into them, so callers must not free or modify the result.
wchar_t g_moduleDir[MAX_PATH];
wchar_t g_appDataDir[MAX_PATH];
wchar_t g_downloadDir[MAX_PATH];
wchar_t g_installerPath[MAX_PATH];
// One value for the whole process, not one per thread as with the Windows last error.
unsigned long g_errorCode;

const char kLogPath[] = "C:\\QelInstallerUtils.log";
const char kLogBanner[] =
    "\r\n***********************************************\r\n"
    " Log ready to begin.\r\n\r\n";
static_assert(sizeof(kLogBanner) - 1 == 75, "the banner is 75 bytes");

bool BannerAt(HANDLE file, LONG offset, DWORD method) {
    char bytes[sizeof(kLogBanner) - 1];
    DWORD read = 0;
    // Seeking to before the start of the file fails, which covers files shorter than the banner:
    // with 40 bytes, an offset of -75 from the end would land at -35.
    if (SetFilePointer(file, offset, nullptr, method) == INVALID_SET_FILE_POINTER) return false;
    return ReadFile(file, bytes, sizeof bytes, &read, nullptr) && read == sizeof bytes &&
           memcmp(bytes, kLogBanner, sizeof bytes) == 0;
}

// The banner starts a new log. A file that holds something else gets it
// appended once, so its own bytes are never overwritten and repeated loads
// do not make it grow.
void OpenUtilsLog() {
    HANDLE file = CreateFileA(kLogPath, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const LONG size = static_cast<LONG>(sizeof(kLogBanner) - 1);
    // The start is checked for a log begun here, the end for a foreign file that already received
    // the banner. A foreign file of 200 bytes grows to 275; on the next load the last 75 bytes
    // match and nothing is added.
    if (!BannerAt(file, 0, FILE_BEGIN) && !BannerAt(file, -size, FILE_END)) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file, kLogBanner, size, &written, nullptr);
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    // The handle stays open for the life of the process, as a log would.
}

void RecordModuleDir(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut, so the folder stays empty rather than wrong.
    if (n == 0 || n >= MAX_PATH) return;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return;
    *slash = L'\0';
    wcscpy(g_moduleDir, path);
}

bool CreateFolderOrExisting(const wchar_t* path) {
    // An existing folder counts as success, so later runs pass. Only the last path component is
    // created; the parent must already exist.
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void SeedFromMilliseconds() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    srand(now.wMilliseconds);
}

}  // namespace

namespace qel_internal {

const wchar_t* ModuleDir() { return g_moduleDir; }

}  // namespace qel_internal

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    OpenUtilsLog();
    if (reason == DLL_PROCESS_ATTACH) {
        RecordModuleDir(module);
        // Turns off thread attach and detach calls, leaving process detach as the next call to
        // expect.
        DisableThreadLibraryCalls(module);
    }
    if (reason == DLL_PROCESS_DETACH) {
        qel_internal::DestroyConfigFile();
        qel_internal::DestroyCounterFiles();
    }
    return TRUE;
}

const wchar_t* QelUtilsBase::GetQelAppDataDirPath() {
    // Only success is cached. A failed call leaves the buffer empty, so the next one tries again.
    if (g_appDataDir[0]) return g_appDataDir;
    wchar_t base[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_LOCAL_APPDATA, FALSE)) return nullptr;
    wchar_t dir[MAX_PATH];
    if (_snwprintf(dir, MAX_PATH, L"%s\\QelPhoneManager", base) < 0) return nullptr;
    if (!CreateFolderOrExisting(dir)) return nullptr;
    wcscpy(g_appDataDir, dir);
    wchar_t com[MAX_PATH];
    // The subfolder is best effort: its failure does not affect the returned path, and it is
    // attempted only on the call that fills the cache.
    if (_snwprintf(com, MAX_PATH, L"%s\\com", g_appDataDir) >= 0) CreateDirectoryW(com, nullptr);
    return g_appDataDir;
}

const wchar_t* QelUtilsBase::GetQelDownloadPath() {
    if (g_downloadDir[0]) return g_downloadDir;
    // Must come first, as it creates the parent of the download folder.
    const wchar_t* data = GetQelAppDataDirPath();
    if (!data) return nullptr;
    wchar_t dir[MAX_PATH];
    if (_snwprintf(dir, MAX_PATH, L"%s\\%s", data, L"Download") < 0) return nullptr;
    if (!CreateFolderOrExisting(dir)) return nullptr;
    wcscpy(g_downloadDir, dir);
    return g_downloadDir;
}

void QelUtilsBase::SetErrorCode(unsigned long code) { g_errorCode = code; }

unsigned long QelUtilsBase::GetLastErrorCode() { return g_errorCode; }

// count is the number of letters, excluding the terminator, so the buffer needs room for count + 1
// characters.
int QelUtilsBase::GetRandString(wchar_t* buffer, unsigned count) {
    if (!buffer || count == 0) return 0;
    SeedFromMilliseconds();
    buffer[count] = L'\0';
    // Testing before decrementing lets an unsigned index reach 0 without wrapping: a count of 3
    // fills positions 2, 1 and 0.
    for (unsigned i = count; i-- > 0;) buffer[i] = static_cast<wchar_t>(L'a' + rand() % 26);
    return 1;
}

int QelUtilsBase::QelBaseRand() {
    SeedFromMilliseconds();
    return rand();
}

const wchar_t* QelUtilsBase::GetQelInstallerPath() {
    // A successful lookup raises the shared flag, and while it is up this returns null in every
    // process sharing it. ResumeAttachedTest lowers it again.
    if (!g_moduleDir[0] || g_attachedTest) return nullptr;
    if (!g_installerPath[0])
        _snwprintf(g_installerPath, MAX_PATH, L"%s\\%s", g_moduleDir, L"QelPhoneManager.exe");
    if (GetFileAttributesW(g_installerPath) != INVALID_FILE_ATTRIBUTES) {
        g_attachedTest = 1;
        return g_installerPath;
    }
    DWORD error = GetLastError();
    // Only "not found" errors mean the file is absent. Any other error, such as denied access, is
    // treated as a file that exists.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        g_attachedTest = 1;
        return g_installerPath;
    }
    g_installerPath[0] = L'\0';
    return nullptr;
}

int QelUtilsBase::IsAttachedTest() { return g_attachedTest; }

void QelUtilsBase::ResumeAttachedTest() { g_attachedTest = 0; }

void QelUtilsBase::OutPutTestString(int& attached, const wchar_t* wideText, const char* text) {
    if (!g_attachedTest) return;
    // The caller keeps the attached state between calls. If attaching fails it stays 0, and the
    // next call tries again.
    if (attached == 0) {
        attached = AttachConsole(ATTACH_PARENT_PROCESS) ? 1 : 0;
        freopen("CONIN$", "r+t", stdin);
        freopen("CONOUT$", "w+t", stdout);
        freopen("CONOUT$", "w+t", stderr);
    }
    if (wideText && !text) {
        // Wide lines go out in the console's own code page, so the process
        // locale is never switched and narrow lines keep working.
        UINT cp = GetConsoleOutputCP();
        // The first call only measures, terminator included: "abc" in a single-byte code page
        // gives 4, hence a string of 3 characters whose own terminator slot takes the fourth.
        int n = WideCharToMultiByte(cp ? cp : CP_ACP, 0, wideText, -1, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return;
        std::string line(n - 1, '\0');
        WideCharToMultiByte(cp ? cp : CP_ACP, 0, wideText, -1, &line[0], n, nullptr, nullptr);
        fprintf(stdout, "%s\n", line.c_str());
        fflush(stdout);
    } else if (text && !wideText) {
        fprintf(stdout, "%s\n", text);
        fflush(stdout);
    }
}
