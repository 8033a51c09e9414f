/*
 * Turns one request line into the bytes the agent sends back. ParseAgentRequest cuts the event and
 * content out of the line, and AnswerAgent picks the answer by event name from the phone's JSON
 * state and its fixture files. An icon or a save goes out as raw file bytes, so a failure there is
 * told by a code reply in their place. The Google events also write to the state, which a later
 * getPhoneInfo then shows.
 */
#include "agent_answer.h"

#include "phone_files.h"

namespace qel_phone {

namespace {

const int kSuccess = 1, kNoRoot = -11, kNotInstalled = -12, kFileNotFound = -13, kFailure = -999;

std::string OneLine(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

std::string ContentReply(const Json::Value& content) {
    Json::Value reply;
    reply["code"] = kSuccess;
    reply["content"] = content;
    return OneLine(reply);
}

// A field the package lacks goes out as null, except that a missing type or game flag becomes 0
// and a missing label falls back to the name.
Json::Value AppEntry(const Json::Value& package) {
    Json::Value app;
    app["appName"] = package.get("label", package["name"]);
    app["appSize"] = package["size"];
    app["appInstallDate"] = package["install_date"];
    app["appType"] = package["type"].asInt();
    app["packageName"] = package["name"];
    app["isGame"] = package["game"].asBool() ? 1 : 0;
    app["verCode"] = package["version_code"];
    app["verName"] = package["version_name"];
    app["packageRemotePath"] = package.get("data_paths", Json::Value(Json::arrayValue));
    return app;
}

// A state without the root field reads as an empty text here, so such a phone counts as not
// rooted.
bool Rooted(const Json::Value& state) { return state["phone_info"]["root"].asString() == "1"; }

// A phone path as the agent gets it, with or without its leading slash.
bool PhoneFileExists(const std::string& path, const PhoneStore& store) {
    return IsFile(store.LocalPath(path.empty() || path[0] == '/' ? path : "/" + path));
}

// A missing key or a file that cannot be opened gives empty bytes, and so does an empty file;
// callers turn all of these into a code reply.
std::string FixtureBytes(const Json::Value& package, const char* key, const PhoneStore& store) {
    std::string bytes;
    if (!package.isMember(key)) return {};
    ReadWholeFile(store.FixturePath(package[key].asString()), bytes);
    return bytes;
}

// The order of the checks decides the code: an unrooted phone answers -11 even for a package it
// does not have. A scripted save_code comes before the save file, so the file is then not read.
std::string SaveReply(const std::string& name, const Json::Value& state, const PhoneStore& store) {
    const Json::Value* package = FindInstalled(state, name);
    if (!Rooted(state)) return CodeReply(kNoRoot);
    if (!package) return CodeReply(kNotInstalled);
    if (package->isMember("save_code")) return CodeReply((*package)["save_code"].asInt());
    std::string save = FixtureBytes(*package, "save", store);
    return save.empty() ? CodeReply(kFileNotFound) : save;
}

// An event without an entry succeeds; an agent_codes entry such as {"pushGsvFile": -13} makes that
// push answer -13.
int ConfiguredCode(const Json::Value& state, const std::string& event) {
    return state["agent_codes"].get(event, kSuccess).asInt();
}

// Google services come and go with the agent's answer.
std::string GoogleReply(const AgentRequest& request, Json::Value& state, const PhoneStore& store) {
    const bool push = request.event == "pushGoogleFile";
    if (!Rooted(state)) return CodeReply(kNoRoot);
    if (push && !PhoneFileExists(request.content, store)) return CodeReply(kFileNotFound);
    int code = ConfiguredCode(state, request.event);
    // A scripted failure code leaves the flag as it was, so the state agrees with what the client
    // was told.
    if (code == kSuccess) state["phone_info"]["google"] = push ? "1" : "0";
    return CodeReply(code);
}

}  // namespace

// The line is searched as plain text because the content is not escaped and a JSON parser would
// stop at its first inner quote.
bool ParseAgentRequest(const std::string& line, AgentRequest& request) {
    const std::string eventKey = "\"event\":\"", contentKey = "\"content\":\"";
    size_t event = line.find(eventKey);
    if (event == std::string::npos) return false;
    event += eventKey.size();
    // Without a closing quote the count becomes huge and substr takes the rest of the line.
    request.event = line.substr(event, line.find('"', event) - event);
    request.content.clear();
    size_t content = line.find(contentKey);
    if (content != std::string::npos) {
        content += contentKey.size();
        // For "content":"a"b"} the last "} ends the content, which gives a"b. Without such an end
        // after the content's start, the next quote ends it, or else the end of the line.
        size_t end = line.rfind("\"}");
        if (end == std::string::npos || end < content) end = line.find('"', content);
        request.content = line.substr(content, end - content);
    }
    return true;
}

std::string CodeReply(int code) {
    return "{\"code\":" + std::to_string(code) + ",\"content\":\"\"}";
}

// The single phone_info object is wrapped in an array, so the content has the same shape as in the
// app list.
std::string PhoneInfoReply(const Json::Value& state) {
    Json::Value content(Json::arrayValue);
    content.append(state["phone_info"]);
    return ContentReply(content);
}

std::string AppListReply(const Json::Value& state) {
    Json::Value content(Json::arrayValue);
    for (const Json::Value& package : state["packages"]) content.append(AppEntry(package));
    return ContentReply(content);
}

AgentAnswer AnswerAgent(const AgentRequest& request, Json::Value& state, const PhoneStore& store) {
    AgentAnswer answer;
    const std::string& event = request.event;
    if (event == "getPhoneInfo") {
        answer.bytes = PhoneInfoReply(state);
    } else if (event == "getAppList") {
        answer.bytes = AppListReply(state);
    } else if (event == "getAppIcon") {
        const Json::Value* package = FindInstalled(state, request.content);
        std::string icon = package ? FixtureBytes(*package, "icon", store) : "";
        answer.bytes = icon.empty() ? CodeReply(kFailure) : icon;
    } else if (event == "getGsvFile") {
        answer.bytes = SaveReply(request.content, state, store);
    } else if (event == "pushGsvFile") {
        // Root is tested before the file, and the scripted code is used when both hold.
        answer.bytes = !Rooted(state) ? CodeReply(kNoRoot)
                       : !PhoneFileExists(request.content, store) ? CodeReply(kFileNotFound)
                       : CodeReply(ConfiguredCode(state, event));
    } else if (event == "pushGoogleFile" || event == "uninstallGoogle") {
        answer.bytes = GoogleReply(request, state, store);
    } else if (event == "reboot") {
        answer.reply = false;
    } else {
        answer.bytes = CodeReply(kFailure);
    }
    return answer;
}

}  // namespace qel_phone
