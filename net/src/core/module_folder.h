// The folder of the library's own file, recorded at load; every file the
// library uses is found from it.
#pragma once

#include <string>

namespace qel_net {

// Without a trailing backslash; empty when the module name could not be read.
const wchar_t* ModuleFolder();
void RecordModuleFolder(void* module);

// ModuleFolder() + "\xl\" + name.
std::wstring EngineFolder();

bool FileExists(const std::wstring& path);

// A second between progress reports; true when the owner is shutting down.
bool WaitOneSecond(void* cancel);

}  // namespace qel_net
