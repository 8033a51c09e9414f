// Running a window test in a program folder of its own: the main program
// keeps its task files, downloads and icons in its folder, which tests that
// share the build folder must not see each other write.
#pragma once

#include <string>

namespace qel_test {

// Copies this test program with the build folder's libraries and its skin,
// drv and wdj folders into a new temporary folder and runs there the cases
// that gtestFilter names (disabled ones included); the copy's exit code.
int RunInProgramFolderCopy(const std::wstring& gtestFilter);

}  // namespace qel_test
