// The unpacked database of a save package: its values read into a package
// record. The record is the caller's, so a reader needs no shared state;
// CCommonHelper::ReadGsvDatabase fills the current imported-package record
// with the same values under that record's lock.
#pragma once

#include "main/GlobalRecords.h"

#include <mutex>
#include <string>

// databasePath: the unpacked database (ANSI code page); gsvPath: the save
// package. Writes the save's icon beside the database (".png") and sets the
// record's save members; others keep what they held.
void ReadGsvRecord(const std::string& databasePath, const std::wstring& gsvPath, appInfostr& record);

// Held while g_CurPackage is filled and copied.
std::mutex& CurrentPackageLock();
