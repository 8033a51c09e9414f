/*
 * Turns one adb command line into a filled AdbReply and a changed state, and leaves the printing
 * to the caller. AnswerAdb first takes a scripted fault for the line; if that brings no texts of
 * its own, ParseGlobalOptions strips the leading options and AnswerCommand answers the rest. The
 * order there matters: version and kill-server need no daemon, the next step starts the daemon or
 * fails, and the device error stops shell, install, uninstall, push and forward. The functions
 * share only the state, the fault, the store and the reply handed to them.
 */
#include "adb_dispatch.h"

#include "adb_output.h"
#include "adb_shell.h"
#include "command_line.h"
#include "package_file.h"
#include "phone_files.h"
#include "phone_text.h"

#include <windows.h>

#include <ctime>

namespace qel_phone {

namespace {

const char kVersionText[] = "Android Debug Bridge version 1.0.31\r\n";
const char kSecondDevice[] = "emulator-5554";
// Equals STILL_ACTIVE, which GetExitCodeProcess reports while a process runs. A scripted exit_code
// may hold this number, so AnswerAdb replaces it at the end.
const int kStillActive = 259;

// AnswerCommand reads words[0] without a test, so AnswerAdb has to turn away an empty list first.
struct Command {
    std::string serialFilter;
    std::vector<std::string> words;  // the command and its arguments
};

// Stops at the first word that is no global option, so a later "-s" keeps its meaning for the
// command: "-s A install -s b.apk" gives the filter A and the words install, -s, b.apk. A final
// "-s" without a value is not consumed and becomes the command name.
Command ParseGlobalOptions(const std::vector<std::string>& args) {
    Command command;
    size_t i = 0;
    while (i < args.size()) {
        if (args[i] == "-s" && i + 1 < args.size()) {
            command.serialFilter = args[i + 1];
            i += 2;
        } else if (args[i] == "-d" || args[i] == "-e") {
            ++i;
        } else {
            break;
        }
    }
    command.words.assign(args.begin() + i, args.end());
    return command;
}

// Skips the command name and each word with a leading dash. The value of an option is not
// recognised as such and counts as an operand; Install copes by taking the last one.
std::vector<std::string> Operands(const std::vector<std::string>& words) {
    std::vector<std::string> operands;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].empty() || words[i][0] != '-') operands.push_back(words[i]);
    }
    return operands;
}

// Compares whole words, so "-rs" is neither "-r" nor "-s".
bool HasOption(const std::vector<std::string>& words, const std::string& option) {
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == option) return true;
    }
    return false;
}

// Accepts both separators because local paths are Windows paths: "C:\a\b.apk" gives "b.apk". A
// path that ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CardUsable(const Json::Value& state) {
    const std::string card = state["card"].asString();
    return card == "mounted" || card == "emulated";
}

// Updates the entry of the same name or appends one. Only a fresh entry gets a type, so a
// reinstall keeps the type it had.
void InstallPackage(Json::Value& state, const Json::Value& apk, uint64_t size) {
    const std::string name = apk["package"].asString();
    Json::Value* package = nullptr;
    for (Json::Value& installed : state["packages"]) {
        // Points into the state itself, so the writes below change the stored entry. With
        // duplicate names the last one is updated.
        if (installed["name"].asString() == name) package = &installed;
    }
    if (!package) {
        Json::Value fresh;
        fresh["name"] = name;
        fresh["type"] = 0;
        package = &state["packages"].append(fresh);
    }
    (*package)["label"] = apk.get("label", name);
    (*package)["version_code"] = apk["version_code"];
    (*package)["version_name"] = apk["version_name"];
    (*package)["size"] = Json::UInt64(size);
    (*package)["install_date"] = Json::Int64(time(nullptr));
    (*package)["game"] = apk.get("game", false);
    (*package)["data_paths"] = apk.get("data_paths", Json::Value(Json::arrayValue));
    // Without an icon_file, a reinstalled package keeps its earlier icon.
    if (apk.isMember("icon_file")) (*package)["icon"] = apk["icon_file"];
}

// Exit code 1 is kept for a missing operand or file. A refusal by the package manager shows only
// in the text: the rate line is printed, "Failure [...]" follows, and the exit code stays 0.
void Install(const std::vector<std::string>& words, const Json::Value& fault, Json::Value& state, AdbReply& reply) {
    const std::vector<std::string> operands = Operands(words);
    if (operands.empty()) {
        reply.Err("error: no apk file specified\r\n");
        reply.exitCode = 1;
        return;
    }
    const std::string path = operands.back();
    uint64_t size = 0;
    if (!FileSize(FromUtf8(path), size)) {
        reply.Err("can't find '" + path + "' to install\r\n");
        reply.exitCode = 1;
        return;
    }
    const bool toCard = HasOption(words, "-s");
    const std::string phoneFile = (toCard ? "/sdcard/tmp/" : "/data/local/tmp/") + BaseName(path);
    const Json::Value apk = DescribePackageFile(state, FromUtf8(path));
    std::string answer = "Success";
    // The first reason that applies wins, and a scripted failure beats what the file itself would
    // cause. The state changes only in the last branch, so a failed install leaves the package
    // list as it was.
    if (fault.isMember("install_failure")) {
        answer = "Failure [" + fault["install_failure"].asString() + "]";
    } else if (apk.isNull() || apk["bad"].asBool()) {
        answer = "Failure [INSTALL_PARSE_FAILED_NOT_APK]";
    } else if (toCard && !CardUsable(state)) {
        answer = "Failure [INSTALL_FAILED_MEDIA_UNAVAILABLE]";
    } else if (!HasOption(words, "-r") && FindInstalled(state, apk["package"].asString())) {
        answer = "Failure [INSTALL_FAILED_ALREADY_EXISTS]";
    } else {
        InstallPackage(state, apk, size);
    }
    reply.Out(InstallText(size, phoneFile, answer));
}

// Without an operand the loop is never entered and the answer is Failure. The exit code is 0 in
// both cases, so a caller has to read the text.
void Uninstall(const std::vector<std::string>& words, Json::Value& state, AdbReply& reply) {
    const std::vector<std::string> operands = Operands(words);
    Json::Value& packages = state["packages"];
    for (Json::ArrayIndex i = 0; !operands.empty() && i < packages.size(); ++i) {
        if (packages[i]["name"].asString() == operands[0]) {
            // Removal shifts the later entries down, so the loop must not go on with the same
            // index; the return ends it at the first match.
            packages.removeIndex(i, nullptr);
            reply.Out("Success\r\n");
            return;
        }
    }
    reply.Out("Failure\r\n");
}

// Where a push lands: into the folder when the target names one.
std::string PushTarget(const std::string& local, const std::string& remote, const PhoneStore& store) {
    // A trailing slash means a folder even when none exists yet, and Push then creates it. Without
    // the slash, a missing target is taken as the file's new name.
    if (EndsWith(remote, "/") || IsFolder(store.LocalPath(remote))) {
        return CanonicalPhonePath(remote) + "/" + BaseName(local);
    }
    return CanonicalPhonePath(remote);
}

void Push(const std::vector<std::string>& words, const Json::Value& state, const PhoneStore& store,
          AdbReply& reply) {
    const std::vector<std::string> operands = Operands(words);
    // Failure is assumed from here on, so the error paths need only print; the success branch
    // alone sets 0.
    reply.exitCode = 1;
    if (operands.size() < 2) {
        reply.Err("error: push requires an argument\r\n");
        return;
    }
    const std::string& local = operands[0];
    const std::string& remote = operands[1];
    uint64_t size = 0;
    if (!IsFile(FromUtf8(local)) || !FileSize(FromUtf8(local), size)) {
        reply.Err("cannot stat '" + local + "': No such file or directory\r\n");
        return;
    }
    const std::string target = PushTarget(local, remote, store);
    const std::wstring targetFile = store.LocalPath(target);
    const std::string card = state["card"].asString();
    const std::string failed = "failed to copy '" + local + "' to '" + target + "': ";
    // The added slash lets the prefix match "/sdcard" itself but not "/sdcardx". The card's state
    // is judged before anything is created or copied.
    if (StartsWith(target + "/", "/sdcard/") && card == "none") {
        reply.Err(failed + "No such file or directory\r\n");
    } else if (targetFile.empty() || (StartsWith(target + "/", "/sdcard/") && card == "denied")) {
        reply.Err(failed + "Permission denied\r\n");
    } else if (!MakeFolders(FolderOf(targetFile)) ||
               !CopyFileW(FromUtf8(local).c_str(), targetFile.c_str(), FALSE)) {
        reply.Err(failed + "Read-only file system\r\n");
    } else {
        // Each progress step is a chunk of its own, so the pause set by paceMs falls between them.
        // They carry no line end, hence the break before the rate line; an empty file has no steps
        // and needs none.
        for (const std::string& chunk : PushProgress(size)) reply.Out(chunk);
        reply.Out((size ? "\r\n" : "") + PushRateLine(size));
        reply.paceMs = state["push_step_ms"].asInt();
        reply.exitCode = 0;
    }
}

// A fault that prints its own texts replaces the command altogether.
bool ApplyFault(const Json::Value& fault, Json::Value& state, AdbReply& reply) {
    // The pause and the unplugging apply even when the command still runs. That command then meets
    // the unplugged phone and gets "device not found" if it needs one.
    reply.silentMs = fault["silent_ms"].asInt();
    if (fault["disconnect"].asBool()) state["usb"] = "unplugged";
    if (!fault.isMember("stdout") && !fault.isMember("stderr")) return false;
    if (fault.isMember("stdout")) reply.Out(fault["stdout"].asString());
    if (fault.isMember("stderr")) reply.Err(fault["stderr"].asString());
    // An explicit exit_code wins; otherwise a scripted stderr means 1 and stdout alone means 0.
    reply.exitCode = fault.get("exit_code", fault.isMember("stderr") ? 1 : 0).asInt();
    return true;
}

// The phone asks its user again; the simulated user allows it unless the
// phone is told to refuse.
void Reconnect(Json::Value& state) {
    if (state["usb"].asString() == "plugged" && state["connect_result"].asString() != "fail") state["usb"] = "ready";
}

void AnswerCommand(const Command& command, const Json::Value& fault, Json::Value& state,
                   const PhoneStore& store, AdbReply& reply) {
    const std::vector<std::string>& words = command.words;
    const std::string& name = words[0];
    if (name == "version") return reply.Out(kVersionText);
    if (name == "kill-server") {
        state["server_running"] = false;
        // A waiting adb process compares this number with the one it started with, so it notices
        // the kill even if another command restarts the daemon between two polls.
        state["server_generation"] = state["server_generation"].asInt() + 1;
        return;
    }
    if (state["devices_mode"].asString() == "daemon_fails") {
        state["server_running"] = false;
        reply.Out(DaemonBanner(false));
        reply.Err("error: cannot connect to daemon\r\n");
        reply.exitCode = 1;
        return;
    }
    // The banner comes before the command's own output, and not again until the daemon is stopped.
    if (!state["server_running"].asBool()) {
        state["server_running"] = true;
        reply.Out(DaemonBanner(true));
    }
    // Worked out early because get-serialno and wait-for-device turn the error into something
    // other than a failure.
    const std::string error = DeviceError(state, command.serialFilter);
    if (name == "start-server") return;
    if (name == "devices") return reply.Out(DevicesText(state, words.size() > 1 && words[1] == "-l"));
    if (name == "reconnect") return Reconnect(state);
    if (name == "get-serialno") return reply.Out((error.empty() ? state["serial"].asString() : "unknown") + "\r\n");
    if (name == "wait-for-device") {
        reply.waitForDevice = !error.empty();
        reply.serverGeneration = state["server_generation"].asInt();
        return;
    }
    // An unknown name is reported even with no phone attached, as this test precedes the device
    // error. A forward passes both tests and ends with an empty reply and exit code 0.
    if (name != "shell" && name != "install" && name != "uninstall" && name != "push" && name != "forward") {
        reply.Err("adb: unknown command " + name + "\r\n");
        reply.exitCode = 1;
        return;
    }
    if (!error.empty()) {
        reply.Err(error);
        reply.exitCode = 1;
        return;
    }
    // The arguments are joined to one line and split again by shell rules, so quoting is judged on
    // the phone's side. The exit code stays 0 whatever the shell answers.
    if (name == "shell") return reply.Out(AnswerShell(SplitShellWords(JoinArgs(words, 1)), state, store));
    if (name == "install") return Install(words, fault, state, reply);
    if (name == "uninstall") return Uninstall(words, state, reply);
    if (name == "push") return Push(words, state, store, reply);
}

}  // namespace

// A phone that is not ready hides the other modes. With mode "two", no filter gives the "more than
// one" error, while either serial passes; both are then answered from the same state.
std::string DeviceError(const Json::Value& state, const std::string& serialFilter) {
    const std::string mode = state["devices_mode"].asString();
    const std::string serial = state["serial"].asString();
    if (state["usb"].asString() != "ready") return "error: device not found\r\n";
    if (mode == "protocol_fault") return "error: protocol fault (no status)\r\n";
    if (mode == "offline") return "error: device offline\r\n";
    if (!serialFilter.empty()) {
        bool known = serialFilter == serial || (mode == "two" && serialFilter == kSecondDevice);
        return known ? "" : "error: device not found\r\n";
    }
    return mode == "two" ? "error: more than one device and emulator\r\n" : "";
}

AdbReply AnswerAdb(const std::vector<std::string>& args, Json::Value& state, const PhoneStore& store) {
    AdbReply reply;
    const Json::Value fault = TakeFault(state, "faults", JoinArgs(args));
    // The fault goes on to AnswerCommand when it has no texts, since Install reads install_failure
    // from it.
    if (!ApplyFault(fault, state, reply)) {
        const Command command = ParseGlobalOptions(args);
        if (command.words.empty()) {
            reply.Err("adb: no command\r\n");
            reply.exitCode = 1;
        } else {
            AnswerCommand(command, fault, state, store, reply);
        }
    }
    if (reply.exitCode == kStillActive) reply.exitCode = 1;
    return reply;
}

}  // namespace qel_phone
