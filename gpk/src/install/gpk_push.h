// The data part of an unpacked GPK on its way to the phone: the list of
// data files with their phone paths, and the pushes with live progress.
#pragma once

#include <string>
#include <vector>

#include "QelGpk.h"
#include "install/push_progress.h"

namespace qel_gpk {

// One GPK install at a time: its data files, their phone paths (same
// order) and the byte counters of the progress texts.
struct PushState {
    PushCounters counters;
    int sdkLevel = 0;
    int emulatedObb = 0;  // the phone keeps OBB files in emulated storage
    std::vector<std::wstring> dataFiles;
    std::vector<std::wstring> phonePaths;
};

PushState& GpkPushState();

// Asks the phone whether "/mnt/shell/emulated/obb" is a folder; returns 1.
int ProbeEmulatedObbFolder();

// Fills the data file and phone path lists from the unpack folder; the
// package's own files (APK, manifest, icon, checksum) stay behind.
bool CollectGpkDataFiles(const std::wstring& phoneFolder, const std::wstring& unpackFolder);

// Pushes one data file with progress texts to the main window; 0 on
// failure, with "程序运行异常！" as result text.
int PushDataFileWithProgress(const std::wstring& phonePath, const std::wstring& localPath, int fileCount,
                             std::wstring& result);

// Pushes one file without progress, retrying a protocol failure twice.
int PushDataPlain(QelMessageCallBack messageProc, const std::wstring& source, const std::wstring& phonePath,
                  std::wstring& result);

}  // namespace qel_gpk
