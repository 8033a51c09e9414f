// Update configurations: {"rows":[{"version":…,"path":…,"note":…}]}, of
// which the first row's string members fill an update element.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "config/config_file.h"
#include "text/json_text.h"

#include <json/json.h>

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

// Upper limit of one read, and the size of a stack buffer. A file of 5000 bytes reaches the parser
// as its first 4096 bytes.
const size_t kMostConfigBytes = 4096;

bool ReadConfigText(const wchar_t* path, std::string& text) {
    FILE* file = _wfopen(path, L"rb");
    if (!file) return false;
    char bytes[kMostConfigBytes];
    // A short count is normal and sets the length of the text. An empty file gives an empty text
    // and still returns true, leaving the verdict to the JSON parse.
    size_t read = fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    text.assign(bytes, read);
    return true;
}

template <size_t N>
void StoreText(const Json::Value& member, wchar_t (&field)[N]) {
    // A missing or non-string member leaves the field as the caller had it.
    if (!member.isString()) return;
    qel_internal::CopyToField(field, N, qel_internal::Utf8StringToWide(member.asString()).c_str());
}

void FillElement(const Json::Value& root, QelNetSpace::_UpdateElement* element) {
    // The shape is checked level by level because JsonCpp's lookup by name is only valid on an
    // object or null. Through a const reference, a missing name yields a null value instead of
    // being inserted.
    if (!root.isObject()) return;
    const Json::Value& rows = root["rows"];
    if (!rows.isArray() || rows.empty() || !rows[0].isObject()) return;
    const Json::Value& row = rows[0];
    // Only a string is accepted, so a bare JSON number is skipped. wcstod takes the leading
    // number: "1.2.3" gives 1.2, and text without one gives 0.
    if (row["version"].isString())
        element->Version = wcstod(qel_internal::Utf8StringToWide(row["version"].asString()).c_str(), nullptr);
    StoreText(row["path"], element->Path);
    StoreText(row["note"], element->Note);
}

}  // namespace

int QelUtilsBase::ReadUpdateConfig(QelNetSpace::_QelUpdateType type,
                                   QelNetSpace::_UpdateElement* element, const wchar_t* path) {
    qel_internal::ConfigFile();
    if (!element || !path) return 0;
    return NewReadUpdateConfigValue(type, element, path);
}

int QelUtilsBase::NewReadUpdateConfigValue(QelNetSpace::_QelUpdateType,
                                           QelNetSpace::_UpdateElement* element,
                                           const wchar_t* path) {
    qel_internal::ConfigFile();
    if (!element || !path) return 0;
    std::string text;
    Json::Value root;
    if (!ReadConfigText(path, text) || !qel_internal::JsonParse(text, root)) return 0;
    // The result is 1 once the text parses, even if no row was found. The element then keeps its
    // earlier values, so callers should initialise it first.
    FillElement(root, element);
    return 1;
}
