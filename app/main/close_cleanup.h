// Which unpack folder the close button and the removal of a task row delete.
#pragma once

#include "QelTaskInfo.h"

#include <string>

// The folder "~" + package beside the package file; empty unless the package
// text is a plain package name (letters, digits, "_" and inner dots) and the
// folder lies inside the download folder (given with its trailing "\"). The
// package text and the file path come from pages, links and task files, so
// anything else could name a folder the install never made.
std::wstring UnpackFolderOf(const std::wstring& filePath, const std::wstring& packageName,
                            const std::wstring& downloadFolder);
// UnpackFolderOf for a GPK row that is being checked, unpacked, copied or
// installed; empty for every other row.
std::wstring UnpackFolderOfRow(const _tagTaskInfo& row, const std::wstring& downloadFolder);
