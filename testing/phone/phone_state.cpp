/*
 * Keeps a simulated phone in a folder on disk and gives its tools one consistent view of it. A
 * load lays state.json over the built-in defaults; an update runs the caller's change on such a
 * copy and writes it back only if it differs. A mutex named after the folder serialises loads,
 * updates and log lines between processes, and the private load and save expect their caller to
 * hold it. The free functions work on a state already in memory and take no lock, so what they
 * change lasts only when they run inside an update. Path mapping goes through one component
 * splitter that flags "..", and both mappers refuse such paths.
 */
#include "phone_state.h"

#include "gsv_fixture.h"

#include "phone_files.h"
#include "phone_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

namespace qel_phone {

namespace {

// Besides filling keys that state.json lacks, this text drives Init: each "icon" and "save" path
// under "packages" becomes a real file in the phone folder.
const char kDefaultState[] = R"json({
  "usb": "unplugged",
  "serial": "4df1e80e3cd26ff3",
  "connect_result": "ready",
  "devices_mode": "normal",
  "server_running": false,
  "server_generation": 0,
  "props": {
    "ro.product.manufacturer": "samsung",
    "ro.product.model": "GT-I9300",
    "ro.build.version.release": "4.1.2",
    "ro.build.version.sdk": "16",
    "ro.board.platform": "exynos4",
    "ro.mediatek.platform": "",
    "ro.sf.lcd_density": "320",
    "ril.IMEI": "356938035643809"
  },
  "imei": "356938035643809",
  "wlan_mac": "5c:0a:5b:12:34:56",
  "card": "mounted",
  "df_layout": "size",
  "storage": {
    "data_total": 11811160064, "data_free": 8589934592,
    "sdcard_total": 15032385536, "sdcard_free": 10737418240
  },
  "push_step_ms": 0,
  "aapt_silent_ms": 0,
  "packages": [
    {"name": "com.tobrelin.market", "label": "Tobrelin市场", "version_code": 430,
     "version_name": "4.3.0", "size": 2345678, "install_date": 1370000000, "type": 0,
     "game": false, "data_paths": [], "icon": "icons/com.tobrelin.market.png"},
    {"name": "com.example.game", "label": "示例游戏", "version_code": 12,
     "version_name": "1.2", "size": 52428800, "install_date": 1370100000, "type": 0,
     "game": true, "data_paths": ["/sdcard/Android/data/com.example.game"],
     "icon": "icons/com.example.game.png", "save": "saves/com.example.game.gsv"}
  ],
  "apks": [
    {"file": "tobrelin_market.apk", "package": "com.tobrelin.market", "version_code": 430,
     "version_name": "4.3.0", "label": "Tobrelin市场", "icon": "res/drawable-hdpi/icon.png"}
  ],
  "phone_info": {
    "brand": "samsung", "model": "GT-I9300", "cpu": "ARMv7 Processor rev 0 (v7l)",
    "gpu": "Mali-400 MP", "memory": "1048576", "resolution": "720*1280",
    "sysversion": "4.1.2", "sysversioncode": "16", "google": "1", "root": "1",
    "totalSpace": "11811160064", "freeSpace": "8589934592",
    "sdcardTotal": "15032385536", "sdcardFree": "10737418240",
    "romTotal": "", "romFree": ""
  },
  "agent_codes": {"pushGsvFile": 1, "pushGoogleFile": 1, "uninstallGoogle": 1},
  "faults": [],
  "agent_faults": []
})json";

// A 1x1 PNG image: the icon every default package shows.
const unsigned char kIconPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xd0, 0xeb, 0xbe, 0xf1, 0x1f, 0x00, 0x05, 0x0d, 0x02, 0x91, 0x9c, 0x5c,
    0xa9, 0x4f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Saves larger than two 1024-byte reads, so that readers meet more than one
// chunk: a save package of the game, as the agent writes it.
const size_t kSaveDataBytes = 3000;

// Whole lines are added until the minimum is reached, so the data may run slightly over. For
// com.example.game a line is 13 + 16 + 1 = 30 bytes, and 100 lines give exactly 3000. A package
// without a label uses its name as the game title.
bool WriteSave(const std::wstring& path, const Json::Value& package, const std::string& icon) {
    const std::string name = package["name"].asString();
    std::string data;
    while (data.size() < kSaveDataBytes) data += "save data of " + name + "\n";
    qel_fixture::SaveValues values;
    values.game = package.get("label", name).asString();
    values.packageName = name;
    values.versionName = package["version_name"].asString();
    values.author = "Tobrelin";
    values.fileName = name + ".sav";
    values.iconPng = icon;
    return qel_fixture::WriteSavePackage(path, values, data);
}

bool ParseJson(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

std::string StateText(const Json::Value& state) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, state) + "\n";
}

// Named objects cannot hold backslashes: the folder is named by a hash of its full path.
std::wstring MutexNameFor(const std::wstring& folder) {
    wchar_t full[MAX_PATH];
    // Resolving the path first lets a relative and an absolute spelling of one folder reach the
    // same mutex.
    DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    std::wstring path = length ? std::wstring(full, length) : folder;
    uint32_t hash = 2166136261u;
    for (wchar_t c : path) {
        // Lower-casing matters because Windows paths ignore case: C:\Phone and c:\phone must share
        // a lock. The unsigned product wraps by design.
        hash = (hash ^ static_cast<uint32_t>(towlower(c))) * 16777619u;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\qel-phone-%08x", hash);
    return name;
}

// Owns the folder's mutex for the length of a scope, so every return path releases it. Copying is
// disabled because a second owner would release and close the same handle again.
class FolderLock {
public:
    explicit FolderLock(const std::wstring& name) : mutex_(CreateMutexW(nullptr, FALSE, name.c_str())) {
        // A holder that was killed leaves the mutex abandoned; its state file is whole all the same.
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~FolderLock() {
        if (mutex_) {
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    HANDLE mutex_;
};

std::string LogTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// Splits at "/" and drops empty and "." parts, so "/a//./b/" gives a and b. A ".." is not
// resolved: it stays in the list and sets climbs, which leaves the refusal to the caller.
std::vector<std::string> PathComponents(const std::string& path, bool& climbs) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    std::string part;
    climbs = false;
    while (std::getline(stream, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") climbs = true;
        parts.push_back(part);
    }
    return parts;
}

// Expects a single component already split at "/", which is why that character is not in the set.
bool ValidWindowsName(const std::string& part) {
    return part.find_first_of("\\:*?\"<>|") == std::string::npos;
}

}  // namespace

// The text is parsed once, on the first call; callers get their own copy and may change it freely.
Json::Value DefaultPhoneState() {
    static const Json::Value defaults = [] {
        Json::Value value;
        ParseJson(kDefaultState, value);
        return value;
    }();
    return defaults;
}

std::wstring FindPhoneFolder(const std::wstring& toolFolder) {
    wchar_t value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(FromUtf8(kPhoneDirVariable).c_str(), value, MAX_PATH);
    // A result of MAX_PATH or more is the size the value would need, not a filled buffer, so the
    // text file is consulted then too.
    if (length > 0 && length < MAX_PATH) return std::wstring(value, length);
    std::string text;
    if (!ReadWholeFile(toolFolder + L"\\qel_phone.txt", text)) return {};
    // With no line break the search yields npos and the whole text is kept.
    text = text.substr(0, text.find_first_of("\r\n"));
    return FromUtf8(text);
}

PhoneStore::PhoneStore(const std::wstring& folder) : folder_(folder), mutexName_(MutexNameFor(folder)) {}

// The caller must hold the folder's lock. A missing, unparsable or non-object file yields plain
// defaults. The merge goes one level deep: a stored "props" with a single entry replaces the whole
// default "props", not just that entry.
Json::Value PhoneStore::LoadUnlocked() const {
    Json::Value state = DefaultPhoneState();
    std::string text;
    Json::Value stored;
    if (ReadWholeFile(folder_ + L"\\state.json", text) && ParseJson(text, stored) && stored.isObject()) {
        for (const std::string& key : stored.getMemberNames()) state[key] = stored[key];
    }
    return state;
}

bool PhoneStore::SaveUnlocked(const Json::Value& state) const {
    const std::wstring target = folder_ + L"\\state.json";
    // The temporary file lies beside the target because the move below is not allowed to copy, so
    // it could not cross volumes. The process id keeps the names of different processes apart.
    const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!WriteWholeFile(temporary, StateText(state))) return false;
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temporary.c_str());
    return false;
}

Json::Value PhoneStore::Load() const {
    FolderLock lock(mutexName_);
    return LoadUnlocked();
}

// One lock spans load, change and save, so two tools updating at once cannot lose each other's
// work. The change must not call Update on the same store: the mutex lets its own thread in again,
// and the outer save could then overwrite the inner one.
bool PhoneStore::Update(const std::function<void(Json::Value&)>& change) const {
    FolderLock lock(mutexName_);
    const Json::Value before = LoadUnlocked();
    Json::Value state = before;
    change(state);
    return state == before || SaveUnlocked(state);
}

// Works from the defaults, not from a stored state. After the first failure the remaining writes
// are skipped, and state.json comes last, so it is stored only when the files it names were
// written.
bool PhoneStore::Init() const {
    const Json::Value state = DefaultPhoneState();
    bool ok = MakeFolders(folder_ + L"\\fs\\sdcard\\Android\\data") &&
              MakeFolders(folder_ + L"\\fs\\sdcard\\DCIM");
    // The explicit size is needed because the image contains zero bytes, which would end a C
    // string early.
    const std::string icon(reinterpret_cast<const char*>(kIconPng), sizeof kIconPng);
    for (const Json::Value& package : state["packages"]) {
        if (package.isMember("icon")) {
            std::wstring path = FixturePath(package["icon"].asString());
            ok = ok && MakeFolders(FolderOf(path)) && WriteWholeFile(path, icon);
        }
        if (package.isMember("save")) {
            std::wstring path = FixturePath(package["save"].asString());
            ok = ok && MakeFolders(FolderOf(path)) && WriteSave(path, package, icon);
        }
    }
    FolderLock lock(mutexName_);
    return ok && WriteWholeFile(LogPath(), "") && SaveUnlocked(state);
}

// Under the folder's lock: Wine appends by finding the file's end and then
// writing there, so two tools logging at once could write over each other's line.
void PhoneStore::AppendLog(const std::string& tool, const std::string& text) const {
    FolderLock lock(mutexName_);
    AppendToFile(LogPath(), LogTime() + "\t" + tool + "\t" + text + "\r\n");
}

// The result points into state, so it is valid only while state lives and its package list is
// unchanged.
const Json::Value* FindInstalled(const Json::Value& state, const std::string& name) {
    for (const Json::Value& package : state["packages"]) {
        if (package["name"].asString() == name) return &package;
    }
    return nullptr;
}

const Json::Value* FindPackageFile(const Json::Value& state, const std::string& fileName) {
    for (const Json::Value& apk : state["apks"]) {
        // Compared as wide text, so that case is also ignored for letters outside ASCII. The
        // result points into state, as in FindInstalled.
        if (lstrcmpiW(FromUtf8(apk["file"].asString()).c_str(), FromUtf8(fileName).c_str()) == 0) return &apk;
    }
    return nullptr;
}

// With "times" 2, the first match returns the fault and leaves 1 in the state, and the second
// returns it and removes the entry. A missing "match" reads as empty text, which is found
// everywhere. Call it inside an update, or the countdown is not stored.
Json::Value TakeFault(Json::Value& state, const char* list, const std::string& text) {
    Json::Value& faults = state[list];
    for (Json::ArrayIndex i = 0; faults.isArray() && i < faults.size(); ++i) {
        Json::Value& fault = faults[i];
        if (text.find(fault["match"].asString()) == std::string::npos) continue;
        // Copied before the countdown, since removing the entry would leave the reference pointing
        // at something else.
        Json::Value taken = fault;
        int times = fault.get("times", 1).asInt() - 1;
        if (times > 0) {
            fault["times"] = times;
        } else {
            faults.removeIndex(i, nullptr);
        }
        return taken;
    }
    return Json::Value();
}

// Turns "/storage/emulated/0//a.txt" into "/sdcard/a.txt". Names are compared by whole components,
// so "/mnt/sdcard2" stays as it is. A relative "sdcard/a" gains its leading slash, and an empty
// path becomes "/", which leaves the empty result to mean only "..".
std::string CanonicalPhonePath(const std::string& phonePath) {
    static const std::vector<std::vector<std::string>> cardNames = {
        {"mnt", "sdcard"}, {"storage", "sdcard0"}, {"storage", "emulated", "0"},
        {"storage", "emulated", "legacy"}};
    bool climbs = false;
    std::vector<std::string> parts = PathComponents(phonePath, climbs);
    if (climbs) return {};
    for (const auto& name : cardNames) {
        if (parts.size() >= name.size() && std::equal(name.begin(), name.end(), parts.begin())) {
            parts.erase(parts.begin(), parts.begin() + name.size());
            parts.insert(parts.begin(), "sdcard");
            break;
        }
    }
    std::string canonical;
    for (const std::string& part : parts) canonical += "/" + part;
    return canonical.empty() ? "/" : canonical;
}

// Maps "/mnt/sdcard/a" to fs\sdcard\a, because the card's other names are folded first; "/" gives
// the fs folder itself. The file need not exist.
std::wstring PhoneStore::LocalPath(const std::string& phonePath) const {
    std::string canonical = CanonicalPhonePath(phonePath);
    if (canonical.empty()) return {};
    bool climbs = false;
    std::wstring local = folder_ + L"\\fs";
    for (const std::string& part : PathComponents(canonical, climbs)) {
        if (!ValidWindowsName(part)) return {};
        local += L"\\" + FromUtf8(part);
    }
    return local;
}

// The colon test refuses drive letters. Any ".." is refused, even in "a/../b", which would stay
// inside the folder.
std::wstring PhoneStore::FixturePath(const std::string& relative) const {
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\' ||
        relative.find(':') != std::string::npos) {
        return {};
    }
    std::string path = relative;
    for (char& c : path) {
        // Done before splitting, so that a ".." between backslashes is seen as a component of its
        // own.
        if (c == '\\') c = '/';
    }
    bool climbs = false;
    std::wstring local = folder_;
    for (const std::string& part : PathComponents(path, climbs)) local += L"\\" + FromUtf8(part);
    return climbs ? std::wstring() : local;
}

}  // namespace qel_phone
