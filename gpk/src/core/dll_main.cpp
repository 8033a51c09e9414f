// Entry point of the library.
#include "core/library_facts.h"
#include "usb/usb_engine_binding.h"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        qel_gpk::RecordModuleFolder(module);
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        // At process exit the engine's library may already be gone; only an
        // unload while the process goes on lets the engine go.
        if (!reserved) qel_gpk::DestroyEngineSingleton();
        int& attached = qel_gpk::ConsoleAttached();
        if (attached) FreeConsole();
        attached = 0;
    }
    return TRUE;
}
