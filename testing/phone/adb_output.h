// What the adb and aapt doubles print, formed from the phone's state as the
// real tools print it (CR LF line ends). Pure: no files, no processes.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qel_phone {

// The client's lines when it starts the daemon: started, or failed to.
std::string DaemonBanner(bool started);
// " devices": header, one line per device adb sees, an empty line.
std::string DevicesText(const Json::Value& state, bool longFormat);
// "df" in the state's layout: blocks (1K-blocks), size (two column widths) or words.
std::string DfText(const Json::Value& state);
// "ls -l /sdcard": the link line of the card folder.
std::string SdcardLinkLine(const Json::Value& state);
// "dumpsys package": the package's section, or none for a missing package (null).
std::string DumpsysPackageText(const Json::Value* package);
std::string IphoneSubInfoText(const std::string& imei);
// adb's transfer-rate line, "1250 KB/s (51200 bytes in 0.040s)".
std::string PushRateLine(uint64_t bytes);
// The progress chunks of a push, "x;12.50" then ";25.00" ... ";100.00";
// none for an empty file.
std::vector<std::string> PushProgress(uint64_t bytes);
// An install: the copy's rate line, the phone path it was copied to, the
// package manager's answer ("Success" or "Failure [KEY]").
std::string InstallText(uint64_t bytes, const std::string& phoneFile, const std::string& answer);
// aapt's "d badging" of a package file known to the state.
std::string BadgingText(const Json::Value& apk);

}  // namespace qel_phone
