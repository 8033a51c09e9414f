// Where a task of the engine writes: its arguments (narrow texts with byte
// lengths) turned into the target path, the file name checked to be one
// plain name inside the folder.
#pragma once

#include <string>

namespace download_engine {

// The text of a (pointer, byte length) argument; a negative length reads to
// the terminator, a null pointer is empty.
std::string Argument(const char* text, int length);
std::wstring FromAnsi(const std::string& text);
// The last part of the URL's path, without query or fragment; empty when the
// path ends in "/" or has none.
std::string FileNameFromUrl(const std::string& url);
// One name that stays inside its folder: no separators, drive colon, ".",
// "..", reserved or control characters, no trailing dot or space.
bool IsPlainFileName(const std::wstring& name);
// folder + "\" + name; empty when the folder is empty or the name not plain.
std::wstring TargetPath(const std::wstring& folder, const std::wstring& name);

}  // namespace download_engine
