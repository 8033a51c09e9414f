// The host's shut-down call: adb ends for good in this process.
#include "QelGpk.h"
#include "QelUtils.h"
#include "device/adb_calls.h"
#include "install/gpk_install.h"

namespace {

const unsigned long long kLogcatKeepBytes = 102400;

void TrimLogcatFile() {
    const wchar_t* dataFolder = QelUtilsBase::GetQelAppDataDirPath();
    if (!dataFolder) return;
    const std::wstring path = std::wstring(dataFolder) + L"\\QelLogcat.txt";
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > kLogcatKeepBytes) DeleteFileW(path.c_str());
}

}  // namespace

// The adb processes are ended before CancelAdb, because no adb command starts once that flag is
// set. The log file is trimmed last, after the GPK flow has been told to stop.
QELGPK_API void __cdecl QelCleanup() {
    qel_gpk::KillAdbServerAndProcesses();
    qel_gpk::CancelAdb();
    qel_gpk::StopGpkFlow();
    TrimLogcatFile();
}
