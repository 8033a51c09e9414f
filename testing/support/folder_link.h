// A folder link for tests under Wine. Wine makes neither junctions nor NT
// symbolic links (CreateSymbolicLinkW does nothing, FSCTL_SET_REPARSE_POINT
// is not supported); its own links, those of the user's shell folders, are
// Unix symbolic links, which it shows as folders with
// FILE_ATTRIBUTE_REPARSE_POINT. Its mount manager makes and removes them.
// Wine also deletes through them: RemoveDirectoryW on such a link removes the
// folder it points to when that is empty, and fails when it is not.
#pragma once

#include <string>

namespace qel_test {

// The link at `at` to the folder `target`, removed as a link when the object
// goes, before anything that would walk into it.
class FolderLink {
public:
    FolderLink(std::wstring at, const std::wstring& target);
    ~FolderLink();
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    // Whether the link was made and shows as a reparse point.
    bool Made() const;

private:
    std::wstring at_;
};

}  // namespace qel_test
