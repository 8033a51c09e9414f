// The registry entries of the extension: its class with ProgIDs, AppID and
// type library, and the icon handler of the APK and GPK file types. What
// the file types held before is kept under the class key and put back at
// unregistration.
#pragma once

#include <windows.h>

namespace deravezir {

// root is HKEY_CLASSES_ROOT, or the current user's classes key.
HRESULT RegisterServer(HKEY root, bool perUser);
HRESULT UnregisterServer(HKEY root, bool perUser);

}  // namespace deravezir
