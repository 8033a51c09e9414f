/*
 * Keeps the library's folder and its console flag as process-wide state, and hands each diagnostic
 * text to the debugger and then to OutPutTestString together with that flag.
 */
#include "core/library_facts.h"

#include "QelUtils.h"

namespace qel_gpk {
namespace {

wchar_t g_moduleFolder[MAX_PATH];
int g_consoleAttached;

}  // namespace

const wchar_t* ModuleFolder() { return g_moduleFolder; }
bool HasModuleFolder() { return g_moduleFolder[0] != L'\0'; }
int& ConsoleAttached() { return g_consoleAttached; }

void WriteDiagnostic(const wchar_t* text) {
    OutputDebugStringW(text);
    QelUtilsBase::OutPutTestString(g_consoleAttached, text, nullptr);
}

void WriteDiagnostic(const char* text) {
    OutputDebugStringA(text);
    QelUtilsBase::OutPutTestString(g_consoleAttached, nullptr, text);
}

void RecordModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off; the stored folder then stays as it was, and
    // KillAdbServer does nothing while it is empty.
    if (n == 0 || n >= MAX_PATH) return;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return;
    *slash = L'\0';
    wcscpy(g_moduleFolder, path);
}

}  // namespace qel_gpk
