// What an app uninstall runs on the phone: the data folders that may be
// removed, their shell commands, and whether adb reported the uninstall
// as done. Pure texts, so recorded outputs and hostile paths can be tested.
#pragma once

#include <string>
#include <vector>

// Dictionary paths arrive over plain HTTP: only a folder strictly inside
// the storage card (/sdcard or /mnt/sdcard), without "..", may be removed.
bool IsRemovableDataPath(const std::string& path);

// The shell commands (" rm -r '<path>'") for the removable pieces of a
// data-path text joined by "+"; the other non-empty pieces go to skipped.
std::vector<std::string> DataPathRemoveCommands(const std::string& dataPaths, std::vector<std::string>* skipped);

// adb prints a line "Success" when the package was removed.
bool UninstallSucceeded(const std::string& adbOutput);
