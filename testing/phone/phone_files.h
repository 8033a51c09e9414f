// File operations of the simulated phone's tools on the Windows side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel_phone {

// False when the file cannot be read; bytes is then empty.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Appends in one write, so that lines of concurrent writers never mix.
bool AppendToFile(const std::wstring& path, const std::string& bytes);
bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);
bool FileSize(const std::wstring& path, uint64_t& size);
// Creates a folder with every missing parent.
bool MakeFolders(const std::wstring& path);
bool RemoveTree(const std::wstring& path);
// Names of a folder's entries, sorted, without "." and "..".
std::vector<std::wstring> ListFolder(const std::wstring& path);
// The folder part of a path (without the last backslash), and the name part.
std::wstring FolderOf(const std::wstring& path);
std::wstring NameOf(const std::wstring& path);
// Folder of the module (program or library) that holds the given address;
// the running program for null.
std::wstring ModuleFolder(const void* addressInModule);
// Full path of the running program.
std::wstring ProgramPath();

}  // namespace qel_phone
