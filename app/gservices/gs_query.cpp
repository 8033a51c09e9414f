/*
 * Builds the keyed query address, merges the decoded reply into the offers and checks a downloaded
 * file against one of them. Nothing here touches the shared offer: the caller passes in a copy and
 * stores it back only after TakeGsReplyRows returns true. The size and MD5 taken from a row are
 * what GsPackageMatchesOffer later demands of the file.
 */
#include "gservices/gs_query.h"

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "helper/MD5Checksum.h"

#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

const char kGsPath[] = "/qel427/qel_gsfinstaller.php";

std::string Md5Hex(const std::string& text) {
    return std::string(CStringA(CMD5Checksum::GetMD5(CString(text.c_str()))).GetString());
}

std::string SpacesToPlus(std::string text) {
    for (char& c : text) {
        if (c == ' ') c = '+';
    }
    return text;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    // UTF-8 never needs more UTF-16 units than it has bytes, so the buffer suffices; empty or
    // failed input gives an empty text.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return wide;
}

}  // namespace

std::string ComposeGsQueryUrl(const std::string& apiHost, const std::string& sysVersionCode,
                              const std::string& modelEncoded) {
    std::string query = "locale=cn";
    if (!sysVersionCode.empty()) query += "&sysversion=" + sysVersionCode;
    if (!modelEncoded.empty()) query += "&model=" + modelEncoded;
    query = SpacesToPlus(query);
    // The key covers the query exactly as sent, so spaces must be replaced before hashing, and any
    // new field has to be added above this line.
    const std::string key = Md5Hex(Md5Hex(apiHost + kGsPath) + query);
    return "http://" + apiHost + kGsPath + "?" + query + "&key=" + key;
}

std::string GsQueryUrlForPhone(const std::string& apiHost, const _tagPhoneInfo& phone) {
    CCommonHelper helper;
    std::string model;
    if (!phone.model.empty()) {
        // UrlEncode leaves spaces alone, and ComposeGsQueryUrl turns them into "+"; the array it
        // returns is released here with delete[].
        std::unique_ptr<char[]> coded(helper.UrlEncode(CString(helper.MultiToWide(phone.model).c_str())));
        if (coded) model = coded.get();
    }
    return ComposeGsQueryUrl(apiHost, phone.sysversioncode, model);
}

std::wstring GsMegabytes(long long bytes) {
    wchar_t text[32];
    swprintf(text, 32, L"%.1fM", static_cast<double>(bytes) / 1000000.0);
    return text;
}

bool TakeGsReplyRows(const std::string& json, GsPackageInfo& info) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) || !root.isObject()) return false;
    const Json::Value& rows = root["rows"];
    // An object without a rows array still counts as a good reply and leaves info unchanged.
    if (!rows.isArray()) return true;
    for (const Json::Value& row : rows) {
        const Json::Value& type = row["type"];
        if (type.isString() || type.isArray() || type.isObject()) continue;
        // A missing or null type means the small package, true means 1, and a fraction such as 0.5
        // becomes -1 and is skipped.
        const int kind = type.isNull() ? 0 : type.isBool() ? (type.asBool() ? 1 : 0) : type.isInt() ? type.asInt() : -1;
        if (kind != 0 && kind != 1) continue;
        GsPackageOffer& offer = info.offers[kind];
        const Json::Value& size = row["size"];
        // A size that doesn't fit an int leaves the earlier size and its text in place; 12345678
        // shows as "12.3M".
        if (size.isInt() && !size.isBool()) {
            offer.sizeBytes = size.asInt();
            offer.sizeText = GsMegabytes(offer.sizeBytes);
        }
        if (row["url"].isString()) offer.url = Utf8ToWide(row["url"].asString());
        if (row["md5"].isString()) offer.md5 = row["md5"].asString();
    }
    return true;
}

bool GsPackageMatchesOffer(const std::wstring& path, const GsPackageOffer& offer) {
    // An offer still lacking its size or a full 32-digit MD5 matches no file.
    if (offer.sizeBytes < 0 || offer.md5.size() != 32) return false;
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) return false;
    // Comparing lengths first spares hashing a truncated download.
    if (static_cast<long long>(file.GetLength()) != offer.sizeBytes) return false;
    std::string digest;
    try {
        digest = std::string(CStringA(CMD5Checksum::GetMD5(file)).GetString());
    } catch (...) {
        return false;
    }
    // The offer's MD5 is kept as received, so both sides are lowered before comparing.
    for (char& c : digest) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string expected = offer.md5;
    for (char& c : expected) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return digest == expected;
}
