// Entry point and exports of the in-process server. The entry point only
// keeps the module handle: under the loader lock nothing may be loaded or
// opened, so the icon cache is created on first use instead.
#include <windows.h>
#include <olectl.h>

#include "DeraVezir.h"
#include "class_factory.h"
#include "icon_producer.h"
#include "module.h"
#include "recent_icons.h"
#include "registration.h"

using namespace deravezir;

namespace {

const wchar_t kUserClasses[] = L"Software\\Classes";

// Runs a registration step on the machine's or the current user's classes.
HRESULT OnClasses(bool perUser, HRESULT (*step)(HKEY, bool)) {
    if (!perUser) return step(HKEY_CLASSES_ROOT, false);
    HKEY root;
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUserClasses, 0, nullptr, 0,
                                           KEY_READ | KEY_WRITE, nullptr, &root, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    const HRESULT result = step(root, true);
    RegCloseKey(root);
    return result;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// The shared cache connection is closed before the module may go, so an
// unload leaves no open file behind, nor the icons kept in memory.
STDAPI DllCanUnloadNow() {
    if (ModuleIsLocked()) return S_FALSE;
    CloseIconCache();
    ForgetRecentIcons();
    StopGdiplus();
    return S_OK;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(classId, CLSID_QelDeraVezir)) return CLASS_E_CLASSNOTAVAILABLE;
    return TheClassFactory().QueryInterface(riid, object);
}

STDAPI DllRegisterServer() { return OnClasses(false, RegisterServer); }

STDAPI DllUnregisterServer() { return OnClasses(false, UnregisterServer); }

// "user" (in any letter case) registers for the current user only.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
    const bool perUser = commandLine && _wcsicmp(commandLine, L"user") == 0;
    if (!install) return OnClasses(perUser, UnregisterServer);
    const HRESULT result = OnClasses(perUser, RegisterServer);
    if (FAILED(result)) OnClasses(perUser, UnregisterServer);
    return result;
}

STDAPI DllTest() { return E_FAIL; }
