/*
 * Reads the expected MD5 and size from the first row of an update configuration and tests a file
 * on disk against them. Reading from a path loads at most 1 MiB and passes the text to the JSON
 * parser, which resets the digest before anything can fail, so no value from an earlier call
 * survives parsing. A missing or malformed MD5 still parses, but the file test then refuses
 * whatever file it is given.
 */
#include "update/update_digest.h"

#include "QelUtils.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace qel_net {

namespace {

// An update configuration is a few rows of JSON.
const size_t kMostConfigBytes = 1u << 20;

bool IsMd5(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool ParseUpdateDigest(const std::string& json, UpdateDigest& digest) {
    digest = UpdateDigest{};
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        // jsoncpp returns false for bad syntax but throws when nesting passes its stack limit,
        // hence both exits.
        if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!root.isObject() || !root["rows"].isArray() || root["rows"].empty() || !root["rows"][0].isObject())
        return false;
    const Json::Value& row = root["rows"][0];
    if (row["md5"].isString() && IsMd5(row["md5"].asString())) {
        digest.md5 = row["md5"].asString();
        for (char& c : digest.md5) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    // The size may be a number or text: 1024 and "1024" give the same value, and text without
    // digits gives 0.
    if (row["size"].isUInt64())
        digest.size = row["size"].asUInt64();
    else if (row["size"].isString())
        digest.size = strtoull(row["size"].asCString(), nullptr, 10);
    return true;
}

bool ReadUpdateDigest(const wchar_t* configPath, UpdateDigest& digest) {
    FILE* file = configPath ? _wfopen(configPath, L"rb") : nullptr;
    if (!file) return false;
    std::string text(kMostConfigBytes, '\0');
    text.resize(fread(&text[0], 1, text.size(), file));
    fclose(file);
    return ParseUpdateDigest(text, digest);
}

bool FileMatchesDigest(const wchar_t* path, const UpdateDigest& digest) {
    if (!path || digest.md5.empty()) return false;
    if (digest.size && QelUtilsBase::CalcFileSize(path) != digest.size) return false;
    wchar_t md5[33] = {};
    QelUtilsBase::GetFileMD5(path, md5);
    std::string narrow;
    for (const wchar_t* c = md5; *c; ++c) narrow += static_cast<char>(*c);
    return narrow == digest.md5;
}

}  // namespace qel_net
