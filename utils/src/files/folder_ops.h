// Folder operations other modules build on: copying a tree with optional
// progress, replacing a file a running process may hold, and trimming a
// folder to a fixed set of files.
#pragma once

#include "QelUtilsRecords.h"

namespace qel_internal {

// Folder listings: "." and ".." name no entry of their own.
inline bool IsDotEntry(const WIN32_FIND_DATAW& entry) {
    return (entry.cFileName[0] == L'.' && entry.cFileName[1] == L'\0') ||
           (entry.cFileName[0] == L'.' && entry.cFileName[1] == L'.' && entry.cFileName[2] == L'\0');
}

inline bool IsFolderEntry(const WIN32_FIND_DATAW& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Copies the tree below source into target (created one level deep), files
// over existing ones. When status is given each file is first reported
// through QelUtilsGpk::PrintfCopyStatus(index, status). 1 when everything
// was copied; 0 at the first failure, keeping what was copied so far.
int CopyFolderTree(const wchar_t* source, const wchar_t* target, unsigned& index,
                   QelGpkSpace::QelCopyFileStatus* status);

// Moves target aside under a random name in its folder (same extension),
// marks that file for deletion at the next restart and copies replacement
// to target. 1 on success; 0 for a path without a backslash and a dot or
// when the move or the copy fails.
int ReplaceLockedFile(const wchar_t* target, const wchar_t* replacement);

// Deletes every file directly in folder whose name (case ignored) is not one
// of the six names; failures are ignored. 0 for an empty folder or null
// names, 0 when the folder cannot be listed, else 1.
int DeleteFilesNotListed(const wchar_t* folder, const wchar_t (*names)[64]);

}  // namespace qel_internal
