// Package information exports: the APK reader and the wrappers of the
// utility library's GPK, XPK and save-package manifest readers.
#include <cstdlib>
#include <string>

#include "QelGpk.h"
#include "QelUtils.h"
#include "package/apk_manifest.h"

using QelGpkSpace::QelGpkInfoElement;

namespace {

constexpr int kMinSdkWhenUnknown = 3;

// A save package is named as the package path, a backslash and the name of
// the database file to write; the size is the package's.
std::wstring SavePackagePath(const wchar_t* archiveAndName) {
    std::wstring text = archiveAndName;
    // "D:\saves\a.gsv\data.db" gives "D:\saves\a.gsv"; a text without a backslash comes back
    // whole.
    size_t slash = text.rfind(L'\\');
    return slash == std::wstring::npos ? text : text.substr(0, slash);
}

}  // namespace

// On success the caller owns the arrays in the record and gives them back through FreeApkInfo. The
// record should come in zeroed, as BuildGpkFile does it, because fields that the manifest does not
// set are not cleared here.
QELGPK_API int __cdecl ParseApkInfo(const wchar_t* apkPath, QelGpkInfoElement* info) {
    if (!apkPath || !info) return 0;
    QelGpkSpace::QelApkFileRes res = {};
    if (!QelUtilsGpk::OpenApkFileRes(apkPath, &res)) return 0;
    // The last argument promises the zero tail that OpenApkFileRes puts after the resource table.
    // The table is then read in place, so the buffers may be closed only after the walk.
    const bool walked =
        qel_gpk::ReadApkManifest(res.manifestData, res.manifestSize, res.resourcesData, res.resourcesSize, info, true);
    QelUtilsGpk::CloseApkFileRes(&res);
    if (!walked) return 0;
    const unsigned long long size = QelUtilsBase::CalcFileSize(apkPath);
    info->appSize = (int)size;
    info->fileSize = size;
    // The reader leaves this default to its caller; a value still at 0 means that the walk found
    // none.
    if (info->minSdkVersion == 0) info->minSdkVersion = kMinSdkWhenUnknown;
    return 1;
}

// Releases only the two arrays, with free because the APK reader takes them from the C allocator.
// Pointers and counts are cleared, so a second call does nothing. The other fields stay readable:
// BuildGpkFile still uses iconPath after this call.
QELGPK_API void __cdecl FreeApkInfo(QelGpkInfoElement* info) {
    if (!info) return;
    if (info->permissions && info->permissionCount) free(info->permissions);
    info->permissions = nullptr;
    info->permissionCount = 0;
    if (info->densities && info->densityCount) free(info->densities);
    info->densities = nullptr;
    info->densityCount = 0;
}

// The reader's result is passed on unchanged, and the file size is filled in only when it is
// nonzero.
QELGPK_API int __cdecl ParseGpkInfo(const wchar_t* gpkPath, QelGpkInfoElement* info) {
    if (!gpkPath || !info) return 0;
    const int result = QelUtilsGpk::ParseGpkMainifest(gpkPath, info);
    if (result) info->fileSize = QelUtilsBase::CalcFileSize(gpkPath);
    return result;
}

QELGPK_API int __cdecl ParseGsvInfo(const wchar_t* gsvPathAndName, QelGpkInfoElement* info) {
    if (!gsvPathAndName || !info) return 0;
    const int result = QelUtilsGpk::ParseGsvMainifest(gsvPathAndName, info);
    // The reader gets the whole text, but only the part before the last backslash is a file whose
    // size can be asked.
    if (result) info->fileSize = QelUtilsBase::CalcFileSize(SavePackagePath(gsvPathAndName).c_str());
    return result;
}

QELGPK_API int __cdecl ParseXpkInfo(const wchar_t* xpkPath, QelGpkInfoElement* info) {
    if (!xpkPath || !info) return 0;
    const int result = QelUtilsGpk::ParseXpkMainifest(xpkPath, info);
    if (result) info->fileSize = QelUtilsBase::CalcFileSize(xpkPath);
    return result;
}

// Records filled by the utility library go back to its own release function, not to FreeApkInfo.
QELGPK_API void __cdecl FreeGpkInfo(QelGpkInfoElement* info) { QelUtilsGpk::ReleaseGpkMainifest(info); }

QELGPK_API void __cdecl FreeXpkInfo(QelGpkInfoElement* info) { QelUtilsGpk::ReleaseXpkMainifest(info); }

// The buffer comes from the utility library and has to be returned through FreeIconBuffer, not
// free.
QELGPK_API unsigned __cdecl GetIconBuffer(const wchar_t* archivePath, const wchar_t* entryName,
                                          unsigned char** out) {
    return QelUtilsBase::UnZipOneFileR(archivePath, entryName, reinterpret_cast<void**>(out));
}

QELGPK_API void __cdecl FreeIconBuffer(unsigned char* buffer) { QelUtilsBase::FreeOneFileR(buffer); }
