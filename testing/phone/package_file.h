// What the doubles know of a package file: the state's scripted entry for
// it, else the file read as it is through the package library, which lies
// in the program folder above the doubles' "drv" folder.
#pragma once

#include <json/json.h>

#include <string>

namespace qel_phone {

// The file in the form of a state's "apks" entry (package, version_code,
// version_name, label, icon, min_sdk); null when the state does not list it
// and it cannot be read as an APK.
Json::Value DescribePackageFile(const Json::Value& state, const std::wstring& path);

}  // namespace qel_phone
