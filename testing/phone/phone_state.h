// The simulated phone's state folder, shared by the adb and aapt doubles,
// the agent double, the USB engine and the control tool:
//   state.json  the phone (below), stored over the defaults key by key
//   calls.log   one line per call: time, tool, arguments
//   fs\         the phone's files: /sdcard/a is fs\sdcard\a
//   icons\, saves\ and any other file that state.json names by a relative path
//
// state.json keys: "usb" ("unplugged", "plugged" = on the cable but not yet
// reachable by adb: listed "unauthorized", "ready"), "serial",
// "connect_result" ("ready" or "fail": whether the user allows adb when a
// "reconnect" asks again),
// "devices_mode" ("normal", "offline", "two", "protocol_fault",
// "daemon_fails"), "server_running", "server_generation", "props" (getprop
// names and values), "imei", "wlan_mac", "card" ("mounted", "none",
// "denied", "emulated"), "df_layout" ("blocks", "size", "size_wide",
// "words"), "storage" (data_total, data_free, sdcard_total, sdcard_free in
// bytes), "push_step_ms", "aapt_silent_ms" (how long aapt stays silent
// before it answers), "packages" (installed: name, label, version_code,
// version_name, size, install_date, type, game, data_paths, icon, save,
// save_code), "apks" (package files the doubles answer for by file name
// whatever they hold: file, package, version_code, version_name, label,
// icon, game, data_paths, bad; any other file is read as it is),
// "phone_info" (the agent's sixteen texts), "agent_codes" (reply code per
// event), "faults" (scripted adb faults) and "agent_faults".
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

namespace qel_phone {

const char kPhoneDirVariable[] = "QEL_PHONE_DIR";
// Set by a tool that runs the adb double for its own ends (the USB engine),
// so that the call log tells its calls apart.
const char kPhoneCallerVariable[] = "QEL_PHONE_CALLER";

Json::Value DefaultPhoneState();

// The phone folder for a tool whose file lies in toolFolder: the variable
// QEL_PHONE_DIR, else the first line of "qel_phone.txt" in toolFolder;
// empty when neither names one.
std::wstring FindPhoneFolder(const std::wstring& toolFolder);

class PhoneStore {
public:
    explicit PhoneStore(const std::wstring& folder);

    Json::Value Load() const;
    // Applies change under the folder's lock and stores the state when it
    // changed, replacing the file whole so that a killed writer leaves the
    // previous state. False when the state could not be stored.
    bool Update(const std::function<void(Json::Value&)>& change) const;
    // A fresh phone: default state, card folders, icon and save files, empty log.
    bool Init() const;

    void AppendLog(const std::string& tool, const std::string& text) const;
    std::wstring LogPath() const { return folder_ + L"\\calls.log"; }

    // Local file of a phone path; empty when the path climbs out with ".."
    // or holds characters no Windows name can.
    std::wstring LocalPath(const std::string& phonePath) const;
    // A file that the state names relative to the folder; empty when the
    // name is absolute or climbs out.
    std::wstring FixturePath(const std::string& relative) const;

private:
    Json::Value LoadUnlocked() const;
    bool SaveUnlocked(const Json::Value& state) const;

    std::wstring folder_;
    std::wstring mutexName_;
};

// The installed package of that name, or null.
const Json::Value* FindInstalled(const Json::Value& state, const std::string& name);
// The package file of the state's "apks" with that file name (case ignored), or null.
const Json::Value* FindPackageFile(const Json::Value& state, const std::string& fileName);
// Takes the first scripted fault of the list ("faults", "agent_faults")
// whose "match" text occurs in text (no "match": every text), counting down
// its "times" (default 1) and removing it at 0. Null when none matches.
Json::Value TakeFault(Json::Value& state, const char* list, const std::string& text);

// The phone's canonical form of a path: absolute, no empty or "."
// components, and the card's other names (/mnt/sdcard, /storage/sdcard0,
// /storage/emulated/0, /storage/emulated/legacy) turned into /sdcard.
// Empty when a component is "..".
std::string CanonicalPhonePath(const std::string& phonePath);

}  // namespace qel_phone
