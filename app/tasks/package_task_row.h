// The task row of a package file just read (a GPK, APK or save package),
// waiting for its install.
#pragma once

#include "QelTaskInfo.h"
#include "main/GlobalRecords.h"

#include <string>

// A new task id, the file, and the name, package, shown version and icon
// the reading put in `record`; the caller adds what only its kind knows.
_tagTaskInfo WaitingPackageRow(const appInfostr& record, const wchar_t* type, const std::wstring& filePath);
