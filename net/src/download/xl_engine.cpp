/*
 * Loads XLDownload.dll once and shares its functions through one counted stub. AcquireXLStub loads
 * on first use, XLStub lends the pointer without counting, and ReleaseXLStub unloads with the last
 * reference. One mutex guards the stub and the count, but not the calls made through a borrowed
 * pointer, so a reference must be held elsewhere meanwhile.
 */
#include "download/xl_engine.h"

#include "core/module_folder.h"

#include <mutex>
#include <string>

namespace qel_net {

namespace {

std::mutex g_lock;
XLDownloadDllStub* g_stub = nullptr;
int g_references = 0;

template <typename Function>
bool Bind(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

void Load(XLDownloadDllStub& stub) {
    if (!ModuleFolder()[0]) return;
    const std::wstring folder = EngineFolder();
    // The current directory belongs to the whole process. It is changed only around the load and
    // then set to the module folder, not to what it was before.
    if (!SetCurrentDirectoryW(folder.c_str())) return;
    HMODULE module = LoadLibraryW((folder + L"\\XLDownload.dll").c_str());
    SetCurrentDirectoryW(ModuleFolder());
    if (!module) return;
    const bool bound = Bind(module, "XLInitDownloadEngine", stub.XLInitDownloadEngine) &&
                       Bind(module, "XLURLDownloadToFile", stub.XLURLDownloadToFile) &&
                       Bind(module, "XLQueryTaskInfo", stub.XLQueryTaskInfo) &&
                       Bind(module, "XLPauseTask", stub.XLPauseTask) &&
                       Bind(module, "XLContinueTask", stub.XLContinueTask) &&
                       Bind(module, "XLContinueTaskFromTdFile", stub.XLContinueTaskFromTdFile) &&
                       Bind(module, "XLStopTask", stub.XLStopTask) &&
                       Bind(module, "XLUninitDownloadEngine", stub.XLUninitDownloadEngine) &&
                       Bind(module, "XLGetErrorMsg", stub.XLGetErrorMsg);
    if (bound) {
        stub.module = module;
        return;
    }
    FreeLibrary(module);
    // Clears functions already bound, so a stub has either a module with all of them or none.
    stub = XLDownloadDllStub{};
}

}  // namespace

XLDownloadDllStub* AcquireXLStub() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_stub) {
        g_stub = new XLDownloadDllStub{};
        Load(*g_stub);
    }
    ++g_references;
    return g_stub;
}

void ReleaseXLStub() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_references == 0 || --g_references > 0) return;
    // A library that was missing stays missing for the process.
    if (g_stub->module) {
        FreeLibrary(g_stub->module);
        delete g_stub;
        g_stub = nullptr;
    }
}

XLDownloadDllStub* XLStub() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_references > 0 ? g_stub : nullptr;
}

}  // namespace qel_net
