// Safety-data exports: the utility library's safety-library look-ups on the
// per-user data folder's "VrbCustom.dat".
#include <cwchar>

#include "QelGpk.h"
#include "QelUtils.h"

namespace {

constexpr double kSafetyDataVersion = 1.0;

}  // namespace

// Returns null when the folder is unknown or the path is too long. A handle from here is closed
// with CloseSafetyLib.
QELGPK_API void* __cdecl OpenSafetyLib() {
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    if (!folder) return nullptr;
    wchar_t path[MAX_PATH];
    const int n = _snwprintf(path, MAX_PATH, L"%s\\%s", folder, L"VrbCustom.dat");
    // _snwprintf returns a negative number when the text is cut, and exactly MAX_PATH when it
    // fills the buffer without a terminator.
    if (n < 0 || n >= MAX_PATH) return nullptr;
    return QelUtilsDriver::OpenQelEncodeFile(path);
}

QELGPK_API void __cdecl CloseSafetyLib(void* handle) {
    if (handle) QelUtilsDriver::CloseQelEncodeFile(handle);
}

// A null handle gives 0, so a failed OpenSafetyLib needs no separate test before a look-up.
QELGPK_API int __cdecl GetApkPermission(void* handle, QelGpkSpace::QelApkPermission* record) {
    return handle && record ? QelUtilsGpk::GetQelApkPermission(handle, kSafetyDataVersion, record) : 0;
}

QELGPK_API int __cdecl GetApkRateInfo(void* handle, QelGpkSpace::QelApkRateInfo* record) {
    return handle && record ? QelUtilsGpk::GetQelApkRate(handle, record) : 0;
}
