// Module-wide state of the library shared between its source files.
#pragma once

namespace qel_internal {

// Folder of the library file itself, without a trailing backslash; empty
// until process attach.
const wchar_t* ModuleDir();

// Frees the configuration object if it was created; called at process
// detach.
void DestroyConfigFile();

// Frees the object holding the paths of the statistics counter files if it
// was created; called at process detach.
void DestroyCounterFiles();

}  // namespace qel_internal
