// Library-wide facts set by the entry point.
#pragma once

#include <windows.h>

namespace qel_gpk {

// Folder of the library file, without a trailing backslash; empty before
// process attach.
const wchar_t* ModuleFolder();
bool HasModuleFolder();

// Passed to every diagnostic write; the entry point frees the console at
// detach when a write attached one.
int& ConsoleAttached();

// Called by the entry point at process attach.
void RecordModuleFolder(HMODULE module);

void WriteDiagnostic(const wchar_t* text);
void WriteDiagnostic(const char* text);

}  // namespace qel_gpk
