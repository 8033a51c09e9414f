// jsoncpp 1.9's writers read every text as UTF-8 and write other bytes as
// \u escapes of whatever they decode to, which garbles ANSI code-page texts.
// Each byte above 0x7F is therefore handed to the writer as the code point of
// the same value and its \u00XX escape turned back into the byte.
#include "text/json_text.h"

#include "core/nesting_bound.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace qel_internal {

namespace {

std::string BytesAsCodePoints(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

Json::Value WithCodePoints(const Json::Value& value) {
    if (value.isString()) return Json::Value(BytesAsCodePoints(value.asString()));
    if (value.isArray()) {
        Json::Value copy(Json::arrayValue);
        for (const Json::Value& item : value) copy.append(WithCodePoints(item));
        return copy;
    }
    if (value.isObject()) {
        Json::Value copy(Json::objectValue);
        for (const std::string& key : value.getMemberNames()) copy[key] = WithCodePoints(value[key]);
        return copy;
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escape \u00XX with XX from 80 to FF at text[i], as its byte; else -1.
int HighByteEscape(const std::string& text, size_t i) {
    if (i + 6 > text.size() || text[i + 1] != 'u' || text[i + 2] != '0' || text[i + 3] != '0') return -1;
    const int high = HexDigit(text[i + 4]), low = HexDigit(text[i + 5]);
    if (high < 8 || low < 0) return -1;
    return high * 16 + low;
}

std::string RestoreBytes(const std::string& written) {
    std::string text;
    text.reserve(written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            text += written[i];
            continue;
        }
        const int byte = HighByteEscape(written, i);
        if (byte >= 0) {
            text += static_cast<char>(byte);
            i += 5;
        } else {
            // Any other escape, "\\" included, stays as written.
            text += written[i];
            if (i + 1 < written.size()) text += written[++i];
        }
    }
    return text;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::string JsonStyledText(const Json::Value& root) {
    Json::StyledWriter writer;
    return RestoreBytes(writer.write(WithCodePoints(root)));
}

std::string JsonFastText(const Json::Value& root) {
    Json::FastWriter writer;
    return RestoreBytes(writer.write(WithCodePoints(root)));
}

#pragma GCC diagnostic pop

bool JsonParse(const std::string& text, Json::Value& root) {
    if (!JsonNestsWithinBound(text.data(), text.size())) return false;
    try {
        Json::CharReaderBuilder builder;
        builder["stackLimit"] = kMostNestingLevels + 1;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (...) {
        return false;
    }
}

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
    static const Json::Value none;
    if (!object.isObject()) return none;
    const Json::Value* member = object.find(key, key + strlen(key));
    return member ? *member : none;
}

}  // namespace qel_internal
