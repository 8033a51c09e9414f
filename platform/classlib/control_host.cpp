/*
 * Binds two functions of atl.dll on first use and keeps their pointers for the life of the
 * process, so a missing library or function makes the calls here report failure rather than stop
 * the program from loading.
 */
#include "control_host.h"

namespace classlib_host {
namespace {

using InitFn = BOOL(WINAPI*)();
using GetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

struct AtlFunctions {
    InitFn init = nullptr;
    GetControlFn getControl = nullptr;
};

const AtlFunctions& Atl() {
    static const AtlFunctions functions = [] {
        AtlFunctions f;
        // The module is never freed, because the stored pointers lead into it.
        if (HMODULE atl = LoadLibraryW(L"atl.dll")) {
            f.init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
            f.getControl =
                reinterpret_cast<GetControlFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
        }
        return f;
    }();
    return functions;
}

}  // namespace

bool Init() { return Atl().init && Atl().init(); }

IUnknown* ControlOf(HWND hwnd) {
    IUnknown* unknown = nullptr;
    if (!hwnd || !Atl().getControl || FAILED(Atl().getControl(hwnd, &unknown))) return nullptr;
    return unknown;
}

}  // namespace classlib_host
