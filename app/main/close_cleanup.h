// Which unpack folder the close button removes for a task row.
#pragma once

#include "QelTaskInfo.h"

#include <string>

// The folder "~" + package beside the package file of a GPK row that is
// being checked, unpacked, copied or installed; empty for every other row.
// The package text comes from a page or a phone, so only a plain package
// name (letters, digits, "_" and inner dots) yields a folder: anything else
// could name a folder the install never made.
std::wstring UnpackFolderOfRow(const _tagTaskInfo& row);
