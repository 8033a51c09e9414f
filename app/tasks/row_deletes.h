// What removing a task row and closing the program may delete. A row's file
// path and package text come from pages, links, imports and task files, so
// each is taken only in the shape the program itself gives it.
#pragma once

#include "QelTaskInfo.h"

#include <string>

// Whether the package file is one the program downloaded: a file inside the
// download folder (given with its trailing "\") by plain steps. A package
// imported from anywhere else is the user's file.
bool IsDownloadedFile(const std::wstring& filePath, const std::wstring& downloadFolder);
// The folder "~" + package that installing the package makes beside its
// file, downloaded or imported; empty unless the package text is a plain
// package name (letters, digits, "_" and inner dots) and the file path a
// full drive path by plain steps. No step ends in "." or " ", which the
// system trims, so "..." names no other folder than the one checked.
std::wstring UnpackFolderOf(const std::wstring& filePath, const std::wstring& packageName);
// UnpackFolderOf for a GPK row that is being checked, unpacked, copied or
// installed; empty for every other row.
std::wstring UnpackFolderOfRow(const _tagTaskInfo& row);
