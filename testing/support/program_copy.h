// A copy of the program folder for tests whose program writes beside
// itself (task files, downloads, settings, temporary databases), so that
// parallel tests never see those files and none of them stays in the
// build's folder.
#pragma once

#include <string>
#include <vector>

namespace qel_test {

// Copies the files of `from` that match `pattern` into `to` (made if
// missing); sub-folders are left out.
void CopyFolderFiles(const std::wstring& from, const std::wstring& to, const wchar_t* pattern);

// Copies the running test program, the libraries beside it and the named
// files and folders of its folder into `folder`, then runs the copy there
// with the DISABLED_ cases of `filter`; the copy's exit code, -1 when it
// could not start.
int RunDisabledCasesInCopy(const std::wstring& folder, const std::vector<std::wstring>& items,
                           const std::string& filter);

// When QEL_TEST_OWN_FOLDER names the files and folders a test program needs
// beside it (separated by ","), runs the whole program from such a copy in a
// temporary folder, with the arguments it was given, and sets `code` to the
// copy's exit code; false when the variable is not set (in the copy itself).
bool RunInOwnFolder(int& code);

}  // namespace qel_test
