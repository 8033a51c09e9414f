// A copy of the program folder for tests whose program writes beside
// itself (task files, downloads, settings): the test program runs its
// DISABLED_ cases again from the copy, so that parallel tests never see
// those files.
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

}  // namespace qel_test
