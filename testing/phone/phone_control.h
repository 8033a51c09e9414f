// The control tool's commands on the phone's state:
//   plug | unplug | ready          the cable: plugged in (not yet reachable
//                                  by adb), pulled, reachable by adb
//   set <pointer> <value>          set a value; the value is JSON when it
//                                  parses as JSON, else a text
//   get <pointer>                  print a value (texts without quotes)
//   fault <json object>            script an adb fault
//   agent-fault <json object>      script an agent fault
// A pointer names a value by its keys joined with "/" ("props/ro.product.model",
// "packages/0/save_code"; "-" appends to an array; "~1" stands for "/").
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace qel_phone {

// Applies one command; text receives what it prints, or the error when it
// returns false (the state is then unchanged).
bool ApplyControl(const std::vector<std::string>& args, Json::Value& state, std::string& text);

bool SetByPointer(Json::Value& root, const std::string& pointer, const Json::Value& value);
const Json::Value* FindByPointer(const Json::Value& root, const std::string& pointer);
Json::Value ParseValueText(const std::string& text);

}  // namespace qel_phone
