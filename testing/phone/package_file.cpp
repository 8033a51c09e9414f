/*
 * Describes an APK by the state's entry, matched by file name without its folder, and otherwise by
 * parsing the file through a library bound at run time. If the library, one of its two functions
 * or the parse fails, the result is a null value rather than an error.
 */
#include "package_file.h"

#include "QelGpk.h"

#include "phone_files.h"
#include "phone_state.h"
#include "phone_text.h"

#include <windows.h>

namespace qel_phone {

namespace {

// Loaded once a double meets a file the state does not list; its own
// dependencies are found beside it.
HMODULE PackageLibrary() {
    // The static makes the load happen once, and a failure is remembered too. From
    // C:\p\drv\adb.exe the two FolderOf steps lead to C:\p.
    static const HMODULE library = LoadLibraryExW(
        (FolderOf(FolderOf(ProgramPath())) + L"\\" QEL_GPK_LIBRARY_FILE).c_str(), nullptr,
        LOAD_WITH_ALTERED_SEARCH_PATH);
    return library;
}

// The type comes from the declaration in QelGpk.h, so that header must match the library that is
// loaded.
template <typename Function>
Function Bound(const char* name) {
    HMODULE library = PackageLibrary();
    return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

Json::Value ReadApk(const std::wstring& path) {
    const auto parse = Bound<decltype(&ParseApkInfo)>("ParseApkInfo");
    const auto release = Bound<decltype(&FreeApkInfo)>("FreeApkInfo");
    // Both are needed before parsing starts, because a parsed result has to be released.
    if (!parse || !release) return Json::Value();
    QelGpkSpace::QelGpkInfoElement info = {};
    if (!parse(path.c_str(), &info)) return Json::Value();
    Json::Value apk;
    apk["package"] = ToUtf8(info.updateInfo.packageName);
    apk["version_code"] = info.updateInfo.versionCode;
    apk["version_name"] = ToUtf8(info.updateInfo.versionName);
    apk["label"] = ToUtf8(info.label);
    apk["icon"] = ToUtf8(info.iconPath);
    apk["min_sdk"] = info.minSdkName[0] ? ToUtf8(info.minSdkName) : std::to_string(info.minSdkVersion);
    // Comes last because the texts above must be copied out of info before the library frees it.
    release(&info);
    return apk;
}

}  // namespace

Json::Value DescribePackageFile(const Json::Value& state, const std::wstring& path) {
    if (const Json::Value* listed = FindPackageFile(state, ToUtf8(NameOf(path)))) return *listed;
    return IsFile(path) ? ReadApk(path) : Json::Value();
}

}  // namespace qel_phone
