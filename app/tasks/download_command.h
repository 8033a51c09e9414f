// The download command, "qel:download|url=...|name=...|type=...|size=...
// |package=...|version=...|icon=...", as store pages, protocol links, a
// second start, DownloadTask.dat and save restores hand it over.
#pragma once

#include <string>

struct DownloadCommand {
    std::wstring url;
    std::wstring name;  // "%20" already a space
    std::wstring type;
    std::wstring sizeText;
    std::wstring packageName;
    std::wstring versionName;
    std::wstring iconUrl;  // cut before its first "|" unless that comes first
};

// False for an empty text or one that lacks any of the seven keys.
bool ParseDownloadCommand(const std::wstring& text, DownloadCommand& command);

// The types a download may have: "apk", "gpk" or "gsv" (any case).
bool IsPackageType(const std::wstring& type);

// The file a download writes: name + "." + type made into one plain name
// inside the download folder: separators, reserved and control characters
// become "_", leading and trailing dots and blanks go, a device name gets a
// "_" in front, and an empty name becomes "download".
std::wstring DownloadFileName(const std::wstring& name, const std::wstring& type);

// The command a protocol link gives: the name also serves as the package,
// size and version stay empty.
std::wstring LaunchDownloadCommand(const std::wstring& url, const std::wstring& name, const std::wstring& type,
                                   const std::wstring& iconUrl);
