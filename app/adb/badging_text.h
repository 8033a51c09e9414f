// The keys of aapt's "d badging" output that the package import uses.
// Pure: reads a recorded output.
#pragma once

#include <string>

namespace qel_phone_link {

struct ApkBadging {
    std::wstring label;  // question marks removed, at most 23 characters and "..."
    std::wstring packageName;
    std::wstring versionName;
    int versionCode = 0;
    std::wstring icon;  // the icon entry inside the package
    // How many of label, package name, version name, version code and icon
    // were taken, in that order; a missing key is taken as empty and ends
    // the reading.
    int keysTaken = 0;
};

// True when every key was found.
bool ParseApkBadging(const std::wstring& output, ApkBadging& badging);

}  // namespace qel_phone_link
