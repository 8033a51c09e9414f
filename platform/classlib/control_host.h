// ActiveX hosting through the system's atl.dll, bound at run time.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace classlib_host {

// Registers the window class "AtlAxWin"; false when atl.dll is missing.
bool Init();
// The hosted control of an "AtlAxWin" window with a reference for the
// caller, or null.
IUnknown* ControlOf(HWND hwnd);

}  // namespace classlib_host
