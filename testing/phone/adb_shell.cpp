/*
 * Plays the phone's shell: AnswerShell picks a function by the first word and returns everything
 * the phone would print as one string. ls, cat and rm turn phone paths into local ones through the
 * store and work on real files, so rm does delete. getprop, df, pm, dumpsys and am answer from the
 * state, which nothing here changes. Errors are part of the same text, and no exit status is
 * returned.
 */
#include "adb_shell.h"

#include "adb_output.h"
#include "phone_files.h"
#include "phone_text.h"

#include <windows.h>

namespace qel_phone {

namespace {

// Answered by Cat from the state's wlan_mac and never looked up in the store.
const char kWlanAddress[] = "/sys/class/net/wlan0/address";

// Finds the letter anywhere in a dash word, so "-rf" and "-fr" both have 'r'. A lone "-" holds no
// flags.
bool HasFlag(const std::vector<std::string>& words, char flag) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() > 1 && words[i][0] == '-' && words[i].find(flag) != std::string::npos) return true;
    }
    return false;
}

// Follows the same rule as its namesake in adb_dispatch.cpp. Both are local to their files, so a
// change to one does not reach the other.
std::vector<std::string> Operands(const std::vector<std::string>& words) {
    std::vector<std::string> operands;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].empty() || words[i][0] != '-') operands.push_back(words[i]);
    }
    return operands;
}

// The value after an option such as "-n" in "am start -n pkg/cls".
std::string OptionValue(const std::vector<std::string>& words, const std::string& option) {
    // Stopping one short of the end means an option in last place has no value and gives an empty
    // string.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == option) return words[i + 1];
    }
    return {};
}

// The slash in the prefix keeps "/sdcard2" off the card, and the first comparison admits the
// folder itself.
bool OnCard(const std::string& phonePath) {
    std::string canonical = CanonicalPhonePath(phonePath);
    return canonical == "/sdcard" || StartsWith(canonical, "/sdcard/");
}

std::string Getprop(const std::vector<std::string>& words, const Json::Value& state) {
    const Json::Value& props = state["props"];
    // An unknown property prints an empty line, not an error.
    if (words.size() > 1) return props[words[1]].asString() + "\r\n";
    std::string text;
    for (const std::string& name : props.getMemberNames()) {
        text += "[" + name + "]: [" + props[name].asString() + "]\r\n";
    }
    return text;
}

// Owner, rights and date are fixed; only kind, size and name vary. A folder's line has no size, so
// its columns differ from a file's. If the size cannot be read, 0 is shown.
std::string LongEntry(const std::wstring& local, const std::string& name) {
    uint64_t size = 0;
    if (IsFolder(local)) return "drwxrwxr-x root     sdcard_rw          2013-06-18 10:26 " + name + "\r\n";
    FileSize(local, size);
    return "-rw-rw-r-- root     sdcard_rw " + std::to_string(size) + " 2013-06-18 10:26 " + name + "\r\n";
}

std::string ListOne(const std::string& path, bool longForm, const Json::Value& state, const PhoneStore& store) {
    const std::string card = state["card"].asString();
    // Comes before the card tests, so "ls -l /sdcard" shows the link even with no card in the
    // phone. "/sdcard/" with the slash asks for the content and goes on below.
    if (longForm && CanonicalPhonePath(path) == "/sdcard" && !EndsWith(path, "/")) return SdcardLinkLine(state);
    // The card's state is judged before the local folder is looked at, so files kept in the store
    // stay hidden while the card is "none" or "denied".
    if (OnCard(path) && card == "none") return path + ": No such file or directory\r\n";
    if (OnCard(path) && card == "denied") return "opendir failed, Permission denied\r\n";
    const std::wstring local = store.LocalPath(path);
    // A file is listed by the path as typed, the entries of a folder by their bare names. An empty
    // folder gives no text at all.
    if (IsFile(local)) return longForm ? LongEntry(local, path) : path + "\r\n";
    if (!IsFolder(local)) return path + ": No such file or directory\r\n";
    std::string text;
    for (const std::wstring& name : ListFolder(local)) {
        text += longForm ? LongEntry(local + L"\\" + name, ToUtf8(name)) : ToUtf8(name) + "\r\n";
    }
    return text;
}

std::string Ls(const std::vector<std::string>& words, const Json::Value& state, const PhoneStore& store) {
    std::vector<std::string> paths = Operands(words);
    if (paths.empty()) paths.push_back("/");
    std::string text;
    // Several paths are listed one after another without headings, and an error for one does not
    // stop the next.
    for (const std::string& path : paths) text += ListOne(path, HasFlag(words, 'l'), state, store);
    return text;
}

std::string Cat(const std::vector<std::string>& words, const Json::Value& state, const PhoneStore& store) {
    std::string text;
    for (const std::string& path : Operands(words)) {
        std::string bytes;
        // With an empty wlan_mac the address file counts as missing. The next condition excludes
        // the path again, so this case ends in the error and not in a read from the store.
        if (path == kWlanAddress && !state["wlan_mac"].asString().empty()) {
            text += state["wlan_mac"].asString() + "\r\n";
        } else if (path != kWlanAddress && ReadWholeFile(store.LocalPath(path), bytes)) {
            // The bytes are passed on unchanged, with no line end added, so the next file's
            // content follows directly.
            text += bytes;
        } else {
            text += path + ": No such file or directory\r\n";
        }
    }
    return text;
}

std::string RemoveOne(const std::string& path, bool recursive, const PhoneStore& store) {
    const std::string canonical = CanonicalPhonePath(path);
    // Keeps the root and the card folder from RemoveTree, even with "-r". The test uses the
    // canonical path, while the messages repeat the path as typed.
    if (canonical == "/" || canonical == "/sdcard") return "rm failed for " + path + ", Permission denied\r\n";
    const std::wstring local = store.LocalPath(path);
    // Success prints nothing, so an empty string is the good result here and for a removed folder.
    if (IsFile(local)) return DeleteFileW(local.c_str()) ? "" : "rm failed for " + path + ", Permission denied\r\n";
    if (!IsFolder(local)) return "rm failed for " + path + ", No such file or directory\r\n";
    if (!recursive) return "rm failed for " + path + ", Is a directory\r\n";
    return RemoveTree(local) ? "" : "rm failed for " + path + ", Permission denied\r\n";
}

std::string Rm(const std::vector<std::string>& words, const PhoneStore& store) {
    std::string text;
    // Only 'r' is looked at. "-f" is accepted but silences nothing: "rm -f" on a missing file
    // still reports it. One failure does not stop the remaining paths.
    for (const std::string& path : Operands(words)) text += RemoveOne(path, HasFlag(words, 'r'), store);
    return text;
}

std::string Am(const std::vector<std::string>& words, const Json::Value& state) {
    const std::string verb = words.size() > 1 ? words[1] : "";
    if (verb == "start") {
        const std::string component = OptionValue(words, "-n");
        std::string text = "Starting: Intent { cmp=" + component + " }\r\n";
        // The package is the part before the slash: "a.b/.Main" looks up "a.b", and without a
        // slash the whole text is used. Only the package is checked, so any class of an installed
        // package starts.
        if (FindInstalled(state, component.substr(0, component.find('/')))) return text;
        return text + "Error type 3\r\nError: Activity class {" + component + "} does not exist.\r\n";
    }
    if (verb == "broadcast") {
        std::string category = OptionValue(words, "-c");
        // A broadcast reports result=0 without looking at any package, and the category part is
        // left out when there is no "-c".
        return "Broadcasting: Intent { act=" + OptionValue(words, "-a") +
               (category.empty() ? "" : " cat=[" + category + "]") + " }\r\nBroadcast completed: result=0\r\n";
    }
    return "Error: unknown command '" + verb + "'\r\n";
}

std::string Pm(const std::vector<std::string>& words, const Json::Value& state) {
    // A package that is not installed gives empty output, not an error. "pm path" without a name
    // falls through to the unknown command text.
    if (words.size() > 2 && words[1] == "path") {
        return FindInstalled(state, words[2]) ? "package:/data/app/" + words[2] + "-1.apk\r\n" : "";
    }
    return "Error: unknown command '" + (words.size() > 1 ? words[1] : "") + "'\r\n";
}

std::string Dumpsys(const std::vector<std::string>& words, const Json::Value& state) {
    const std::string service = words.size() > 1 ? words[1] : "";
    if (service == "iphonesubinfo") return IphoneSubInfoText(state["imei"].asString());
    // A missing name and an unknown package both pass null and so print the same text.
    if (service == "package") return DumpsysPackageText(words.size() > 2 ? FindInstalled(state, words[2]) : nullptr);
    return "Can't find service: " + service + "\r\n";
}

// A path given as the command: the shell runs it, or says why not.
std::string RunPath(const std::string& path, const PhoneStore& store) {
    // Nothing is ever run, so an existing file is answered "not found" too; only a folder gets a
    // message of its own.
    if (IsFolder(store.LocalPath(path))) return "/system/bin/sh: " + path + ": can't execute: Is a directory\r\n";
    return "/system/bin/sh: " + path + ": not found\r\n";
}

}  // namespace

std::string AnswerShell(const std::vector<std::string>& words, Json::Value& state, const PhoneStore& store) {
    // A bare "adb shell" gives no words and ends at once with no output, as there is no
    // interactive session.
    if (words.empty()) return {};
    const std::string& command = words[0];
    if (command == "getprop") return Getprop(words, state);
    if (command == "ls") return Ls(words, state, store);
    if (command == "df") return DfText(state);
    if (command == "pm") return Pm(words, state);
    if (command == "dumpsys") return Dumpsys(words, state);
    if (command == "cat") return Cat(words, state, store);
    if (command == "rm") return Rm(words, store);
    if (command == "am") return Am(words, state);
    // Comes after the named commands, so only a first word that starts with a slash is treated as
    // a path.
    if (command[0] == '/') return RunPath(command, store);
    return "/system/bin/sh: " + command + ": not found\r\n";
}

}  // namespace qel_phone
