// The three task files in the program folder: DownloadTask.dat (the download
// commands of running, paused and failed downloads), InstallTask.dat (other
// rows in progress) and FinishTask.dat (finished rows), one row a line, in
// the Simplified Chinese code page (936) with CR LF line ends.
//
// A value of an InstallTask.dat or FinishTask.dat line that holds "|", "%",
// CR or LF keeps them as "%7C", "%25", "%0D", "%0A", so no value can end
// another early or begin a row of its own.
#pragma once

#include <string>
#include <vector>

#include "QelTaskInfo.h"

// "|path=...|name=...|type=...|size=...|package=...|version=...|icon=...",
// and for FinishTask.dat "|date=..." after it.
std::wstring InstallTaskLine(const _tagTaskInfo& row);
std::wstring FinishTaskLine(const _tagTaskInfo& row);
// False for a line that lacks a key; fills filePath, name, type, sizeText,
// packageName, versionName, iconPath (and date).
bool ReadInstallTaskLine(const std::wstring& line, _tagTaskInfo& row);
bool ReadFinishTaskLine(const std::wstring& line, _tagTaskInfo& row);

// Lines to the file's bytes and back. Reading drops empty lines and takes LF
// as well as CR LF.
std::string EncodeTaskFile(const std::vector<std::wstring>& lines);
std::vector<std::wstring> DecodeTaskFile(const std::string& bytes);

// Written beside and renamed over the old file, so a reader or a crash sees
// the old rows or the new ones, never a cut file.
bool ReplaceTaskFile(const std::wstring& path, const std::string& bytes);
