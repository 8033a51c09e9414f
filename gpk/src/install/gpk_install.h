// The GPK branch of the install: unpack beside the package, data part to
// the phone, install of the unpacked APK, clean-up.
#pragma once

#include <string>

#include "QelGpk.h"

namespace qel_gpk {

// Nonzero when "application.apk" was installed; result receives the last
// status or error text. preParsed may be null: the manifest is read then.
int InstallGpkPackage(std::wstring& result, QelGpkInstallUnit* unit, QelInstallCallBack* request,
                      const wchar_t* phoneBase, int card, int sdkLevel,
                      const QelGpkSpace::QelGpkInfoElement* preParsed, QelMessageCallBack messageProc);

// "~" + package name (or the file's base name) beside the package, or in
// the per-user data folder for a path without a drive.
int CreateGpkUnpackFolder(const wchar_t* packageName, std::wstring& folder, const std::wstring& packagePath);

// Shut-down: stops a running unpack, or deletes the unpack folder an
// earlier flow left behind.
void StopGpkFlow();

}  // namespace qel_gpk
