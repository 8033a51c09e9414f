// Folders on disk, by full path.
#pragma once

#include <string>

bool IsFolder(const std::wstring& path);
// True when path is a folder afterwards, made when missing; its parent must
// exist.
bool EnsureFolder(const std::wstring& path);
