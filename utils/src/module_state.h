// Module-wide state of the library shared between its source files.
#pragma once

namespace qel_internal {

// Folder of the library file itself, without a trailing backslash; empty
// until process attach.
const wchar_t* ModuleDir();

}  // namespace qel_internal
