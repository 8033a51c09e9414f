// App updates: the update service's XML reply, the JSON query sent to it,
// and the update list forwarded to the main window as one text line.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/nesting_bound.h"
#include "core/no_throw.h"
#include "text/json_text.h"
#include "text/record_text.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

using namespace qel_internal;

namespace {

bool NameIs(const char* name, const char* expected) { return name && _stricmp(name, expected) == 0; }

// A whole decimal number, as the reply's count must be.
bool ParseCount(const char* text, long& count) {
    // strtol stops at the first character it cannot use, so "1" passes and "1a" fails on the end
    // test. Signs are accepted and an overflow gives the largest or smallest long; the caller
    // refuses those by taking only 0 and 1.
    if (!text || !*text) return false;
    char* end = nullptr;
    count = strtol(text, &end, 10);
    return *end == '\0';
}

template <size_t N>
void TakeElementText(const TiXmlElement* element, wchar_t (&field)[N]) {
    // A missing element or one without text leaves the field as the caller had it.
    if (element && element->GetText()) CopyToField(field, AnsiToWide(element->GetText()));
}

std::string AnsiOrError(const std::wstring& text) {
    // The query carries the word "error" in place of a text that is empty or converts to nothing.
    std::string ansi = WideToAnsi(text);
    return ansi.empty() ? std::string("error") : ansi;
}

// What the list reader holds while it walks the rows; a row without a
// member keeps the previous row's value.
struct UpdateLine {
    std::wstring package, version, content, fileType, url, icon, versionCode, title;
};

void TakeAnsiMember(const Json::Value& row, const char* key, std::wstring& held) {
    const Json::Value& value = JsonMember(row, key);
    // A value of another type counts as missing, so held stays unchanged.
    if (value.isString()) held = AnsiToWide(value.asString());
}

void TakeUrl(const Json::Value& paths, std::wstring& url) {
    if (!paths.isArray()) return;
    for (Json::ArrayIndex i = 0; i < paths.size(); ++i) {
        const Json::Value& name = JsonMember(paths[i], "name");
        const std::wstring text = name.isString() ? Utf8StringToWide(name.asString()) : std::wstring();
        // An entry without a readable name is skipped even at index 0, and then no default address
        // is taken from it.
        if (text.empty()) continue;
        // The first entry is the default and a later one with the preferred name replaces it. With
        // the names A, 百度下载, B the address of entry 0 is taken, then that of entry 1, and B is
        // ignored. If the preferred name occurs twice, the later one wins.
        if (_wcsicmp(text.c_str(), L"百度下载") == 0 || i == 0) TakeAnsiMember(paths[i], "url", url);
    }
}

// False when a row's update text is empty: such a list is not forwarded.
bool TakeRow(const Json::Value& row, UpdateLine& line) {
    TakeAnsiMember(row, "iconpath", line.icon);
    TakeAnsiMember(row, "packagename", line.package);
    TakeAnsiMember(row, "version", line.version);
    TakeAnsiMember(row, "filetype", line.fileType);
    const Json::Value& code = JsonMember(row, "versioncode");
    // The code must be a JSON number; the string "12" would leave the previous row's code in
    // place.
    if (code.isIntegral()) line.versionCode = std::to_wstring(code.asLargestInt());
    const Json::Value& title = JsonMember(row, "title");
    if (title.isString()) line.title = Utf8StringToWide(title.asString());
    const Json::Value& content = JsonMember(row, "updateContent");
    // Only a text that is present but empty rejects the list; a missing one keeps the previous
    // row's text.
    if (content.isString()) {
        line.content = Utf8StringToWide(content.asString());
        if (line.content.empty()) return false;
    }
    TakeUrl(JsonMember(row, "downloadPaths"), line.url);
    return true;
}

std::wstring LineText(const UpdateLine& line) {
    // The receiver has to tell the parts by position: package com.a, version 1.2 and content fix
    // begin the line "appUpdateInfo:com.a+1.2+fix+", and a part that was never set still keeps its
    // plus sign.
    return L"appUpdateInfo:" + line.package + L"+" + line.version + L"+" + line.content + L"+" +
           line.fileType + L"+" + line.url + L"+" + line.icon + L"+" + line.versionCode + L"+" + line.title;
}

}  // namespace

int QelUtilsGpk::ParseApkUpdateInfo(const char* xml, QelGpkSpace::QelAppUpdateOnline* update) {
    if (!xml || !update) return 0;
    return NoThrow(0, [&] {
        TiXmlDocument document;
        if (!ParseBoundedXml(document, xml)) return 0;
        const TiXmlElement* root = document.FirstChildElement();
        if (!root || !NameIs(root->Value(), "appinfo")) return 0;
        const TiXmlAttribute* first = root->FirstAttribute();
        long count = -1;
        // The count must be the root's first attribute; with any other attribute before it the
        // reply is refused.
        if (!first || !NameIs(first->Name(), "count") || !ParseCount(first->Value(), count)) return 0;
        if (count == 0) {
            // No update is still a successful parse: state 2, result 1, and the other fields stay
            // untouched.
            update->state = 2;
            return 1;
        }
        if (count != 1) return 0;
        // From here the result is 1 even when the children are missing. The version must be the
        // first child element and the url the one right after it; a url without a version before
        // it is not read.
        update->state = 1;
        const TiXmlElement* version = root->FirstChildElement();
        if (version && NameIs(version->Value(), "version")) {
            TakeElementText(version, update->newVersionName);
            const TiXmlElement* url = version->NextSiblingElement();
            if (url && NameIs(url->Value(), "url")) TakeElementText(url, update->downloadUrl);
        }
        return 1;
    });
}

int QelUtilsGpk::BuildAppInfoToJson(QelGpkSpace::QelAppUpdateOnline* update, char** out) {
    if (!update || !out) return 0;
    return NoThrow(0, [&] {
        Json::Value row(Json::objectValue);
        row["packagename"] = AnsiOrError(FieldText(update->packageName));
        row["version"] = AnsiOrError(FieldText(update->versionName));
        row["versioncode"] = Json::UInt(static_cast<unsigned>(update->versionCode));
        Json::Value query(Json::objectValue);
        query["rows"].append(row);
        query["total"] = 1;
        const std::string text = JsonFastText(query);
        // The text outlives this call in a malloc block that the caller owns; the extra byte holds
        // the terminator.
        char* copy = static_cast<char*>(malloc(text.size() + 1));
        if (!copy) return 0;
        memcpy(copy, text.c_str(), text.size() + 1);
        *out = copy;
        return text.empty() ? 0 : 1;
    });
}

int QelUtilsGpk::ParseAppUpdateInfo(const char* json) {
    if (!json) return 0;
    return NoThrow(0, [&] {
        Json::Value root;
        if (!JsonParse(json, root)) return 0;
        // One line serves the whole list, so a single message goes out. If row 0 has version 1.0
        // and an icon, and row 1 only version 2.0, the message shows 2.0 with the icon of row 0.
        UpdateLine line;
        const Json::Value& rows = JsonMember(root, "rows");
        for (Json::ArrayIndex i = 0; rows.isArray() && i < rows.size(); ++i) {
            if (!TakeRow(rows[i], line)) return 0;
        }
        // Also catches rows that is missing, empty or no array, since the loop then never runs.
        if (line.package.empty()) return 0;
        QelUtilsBase::SendMsg(LineText(line).c_str());
        return 1;
    });
}
