// The module's handle and its lock count: live objects, class factory
// references and server locks all keep the module loaded.
#pragma once

#include <windows.h>

#include <string>

namespace deravezir {

void SetModuleHandle(HMODULE module);
HMODULE ModuleHandle();
// Full path of this module; empty when it cannot be had.
std::wstring ModulePath();

void LockModule();
void UnlockModule();
bool ModuleIsLocked();

}  // namespace deravezir
