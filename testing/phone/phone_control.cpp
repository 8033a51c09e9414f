/*
 * Changes or reads the phone's JSON state by short text commands. PointerKeys cuts a pointer into
 * keys for both lookup and setting; FindByPointer gives null for a missing key where SetByPointer
 * creates it. ApplyControl works on a copy of the state and assigns it back once the command has
 * succeeded.
 */
#include "phone_control.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace qel_phone {

namespace {

// "packages/0/save_code" gives three keys, and a leading slash changes nothing. An empty pointer
// gives no keys and so means the root itself.
std::vector<std::string> PointerKeys(const std::string& pointer) {
    std::vector<std::string> keys;
    std::stringstream stream(pointer.size() && pointer[0] == '/' ? pointer.substr(1) : pointer);
    std::string key;
    while (std::getline(stream, key, '/')) {
        // "~1" must be replaced before "~0": "~01" then becomes "~1", while the other order would
        // turn it into "/".
        for (size_t at; (at = key.find("~1")) != std::string::npos;) key.replace(at, 2, "/");
        for (size_t at; (at = key.find("~0")) != std::string::npos;) key.replace(at, 2, "~");
        keys.push_back(key);
    }
    return keys;
}

bool IsIndex(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

// The value is overwritten even when the result is false.
bool ParseObject(const std::string& text, Json::Value& value) {
    return (value = ParseValueText(text)).isObject();
}

std::string ValueText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace

// So 12 becomes a number and abc a text; to store the text 12 it must be passed with its JSON
// quotes.
Json::Value ParseValueText(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return value;
    return Json::Value(text);
}

const Json::Value* FindByPointer(const Json::Value& root, const std::string& pointer) {
    const Json::Value* node = &root;
    for (const std::string& key : PointerKeys(pointer)) {
        // The bound is tested first so that a missing element is told apart from one that holds
        // null. The returned pointer leads into root and holds only while root is unchanged.
        if (node->isArray() && IsIndex(key) && std::strtoul(key.c_str(), nullptr, 10) < node->size()) {
            node = &(*node)[static_cast<Json::ArrayIndex>(std::strtoul(key.c_str(), nullptr, 10))];
        } else if (node->isObject() && node->isMember(key)) {
            node = &(*node)[key];
        } else {
            return nullptr;
        }
    }
    return node;
}

// An empty pointer replaces the whole root. A false result leaves root as it was: once a key has
// created a node, the nodes below it are new and accept any key.
bool SetByPointer(Json::Value& root, const std::string& pointer, const Json::Value& value) {
    Json::Value* node = &root;
    for (const std::string& key : PointerKeys(pointer)) {
        if (node->isArray()) {
            if (key == "-") {
                // The new element starts as null, so further keys can fill it: "packages/-/name"
                // appends an object with a name.
                node = &node->append(Json::Value());
            } else if (IsIndex(key) && std::strtoul(key.c_str(), nullptr, 10) < node->size()) {
                node = &(*node)[static_cast<Json::ArrayIndex>(std::strtoul(key.c_str(), nullptr, 10))];
            } else {
                return false;
            }
        } else if (node->isObject() || node->isNull()) {
            // A null node turns into an object here and a missing key is created, so "a/b" set on
            // {} makes {"a":{"b":value}}. Arrays do not arise this way, as an index below a new
            // node becomes an object key.
            node = &(*node)[key];
        } else {
            return false;
        }
    }
    *node = value;
    return true;
}

bool ApplyControl(const std::vector<std::string>& args, Json::Value& state, std::string& text) {
    const std::string command = args.empty() ? "" : args[0];
    Json::Value changed = state, value;
    bool ok = true;
    text.clear();
    if (command == "plug" || command == "unplug" || command == "ready") {
        changed["usb"] = command == "plug" ? "plugged" : command == "unplug" ? "unplugged" : "ready";
    } else if (command == "set" && args.size() == 3) {
        ok = SetByPointer(changed, args[1], ParseValueText(args[2]));
    } else if (command == "get" && args.size() == 2) {
        const Json::Value* found = FindByPointer(state, args[1]);
        ok = found != nullptr;
        // Nothing is printed for a missing value; the command fails instead.
        if (ok) text = ValueText(*found) + "\n";
    } else if ((command == "fault" || command == "agent-fault") && args.size() == 2 && ParseObject(args[1], value)) {
        // Appending to a missing list creates it, and new faults go behind those already waiting.
        changed[command == "fault" ? "faults" : "agent_faults"].append(value);
    } else {
        ok = false;
    }
    if (!ok) {
        text = "error: bad command: usage: plug | unplug | ready | set <pointer> <value> | get <pointer> | "
               "fault <json> | agent-fault <json>\n";
        return false;
    }
    state = changed;
    return true;
}

}  // namespace qel_phone
