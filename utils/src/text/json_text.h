// JSON texts as the system's files and bodies carry them: the layouts of
// jsoncpp's styled and fast writers with the bytes of every text written as
// they are (manifests hold ANSI code-page texts, not UTF-8), and a parse that
// never lets an exception out.
#pragma once

#include <json/json.h>

#include <string>

namespace qel_internal {

// Members in key order, indent 3, right margin 74, ending with a line end.
std::string JsonStyledText(const Json::Value& root);
// One line, members in key order, ending with a line end.
std::string JsonFastText(const Json::Value& root);
// False for a text that does not parse or nests too deep to be parsed.
bool JsonParse(const std::string& text, Json::Value& root);

// The member of an object, or null for a missing member or a non-object.
const Json::Value& JsonMember(const Json::Value& object, const char* key);

}  // namespace qel_internal
