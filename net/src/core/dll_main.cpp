/*
 * Records the library's own folder once, at process attach, in a static buffer that the later path
 * lookups only read.
 */
#include "core/module_folder.h"

#include <windows.h>

namespace {

wchar_t g_moduleFolder[520];

}  // namespace

namespace qel_net {

const wchar_t* ModuleFolder() { return g_moduleFolder; }

void RecordModuleFolder(void* module) {
    DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), g_moduleFolder, 520);
    // A length of 520 means the path was cut short, so it counts as a failure and leaves the
    // folder empty.
    if (length == 0 || length >= 520) {
        g_moduleFolder[0] = L'\0';
        return;
    }
    wchar_t* slash = wcsrchr(g_moduleFolder, L'\\');
    if (slash) *slash = L'\0';
}

std::wstring EngineFolder() { return std::wstring(g_moduleFolder) + L"\\xl"; }

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WaitOneSecond(void* cancel) {
    if (!cancel) {
        Sleep(1000);
        return false;
    }
    // Everything but a timeout counts as shutdown, a failed wait included.
    return WaitForSingleObject(cancel, 1000) != WAIT_TIMEOUT;
}

}  // namespace qel_net

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        qel_net::RecordModuleFolder(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
