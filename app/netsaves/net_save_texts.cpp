#include "netsaves/net_save_texts.h"

#include <tinyxml.h>
#include <windows.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>

namespace {

const char* const kSaveKeys[] = {"id", "title", "appName", "packageName", "versionName", "versionCode", "author",
                                 "shortDesc", "description", "icon", "size", "downloadCount", "downloadPath",
                                 "baiduUrl", "dateTimeMillis", "gameAppId", "gameId", "md5", "userIcon"};

CString _tagGsvInfoFromNet::*const kSaveMembers[] = {
    &_tagGsvInfoFromNet::id,          &_tagGsvInfoFromNet::title,         &_tagGsvInfoFromNet::appName,
    &_tagGsvInfoFromNet::packageName, &_tagGsvInfoFromNet::versionName,   &_tagGsvInfoFromNet::versionCode,
    &_tagGsvInfoFromNet::author,      &_tagGsvInfoFromNet::shortDesc,     &_tagGsvInfoFromNet::description,
    &_tagGsvInfoFromNet::icon,        &_tagGsvInfoFromNet::size,          &_tagGsvInfoFromNet::downloadCount,
    &_tagGsvInfoFromNet::downloadPath, &_tagGsvInfoFromNet::baiduUrl,     &_tagGsvInfoFromNet::dateTimeMillis,
    &_tagGsvInfoFromNet::gameAppId,   &_tagGsvInfoFromNet::gameId,        &_tagGsvInfoFromNet::md5,
    &_tagGsvInfoFromNet::userIcon};

static_assert(sizeof kSaveKeys / sizeof kSaveKeys[0] == sizeof kSaveMembers / sizeof kSaveMembers[0],
              "one member per key");

CString WideFromUtf8(const std::string& text) {
    if (text.empty()) return CString();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return CString(wide.c_str());
}

// All text below the node, as a DOM's text property gives it.
void AppendText(const TiXmlNode* node, std::string& text) {
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* part = child->ToText())
            text += part->Value();
        else if (child->ToElement())
            AppendText(child, text);
    }
}

long long NumberOf(const std::wstring& text) { return std::wcstoll(text.c_str(), nullptr, 10); }

std::wstring WithoutBars(const CString& value, const wchar_t* replacement) {
    std::wstring text;
    for (const wchar_t* c = value.GetString(); *c; ++c) {
        if (*c == L'|')
            text += replacement;
        else
            text += *c;
    }
    return text;
}

bool IsDeviceWord(std::wstring word) {
    for (wchar_t& c : word) c = towupper(c);
    static const wchar_t* kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CLOCK$"};
    for (const wchar_t* device : kDevices)
        if (word == device) return true;
    return word.size() == 4 && (word.compare(0, 3, L"COM") == 0 || word.compare(0, 3, L"LPT") == 0) &&
           word[3] >= L'0' && word[3] <= L'9';
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

}  // namespace

bool ParseSaveListXml(const std::string& xml, std::vector<_tagGsvInfoFromNet>& saves) {
    saves.clear();
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::string(root->Value()) != "datas") return false;
    for (const TiXmlElement* item = root->FirstChildElement(); item; item = item->NextSiblingElement()) {
        _tagGsvInfoFromNet save;
        for (size_t k = 0; k < sizeof kSaveKeys / sizeof kSaveKeys[0]; ++k) {
            const TiXmlElement* value = item->FirstChildElement(kSaveKeys[k]);
            if (!value) continue;
            std::string text;
            AppendText(value, text);
            save.*kSaveMembers[k] = WideFromUtf8(text);
        }
        saves.push_back(save);
    }
    return true;
}

std::wstring NetSaveSizeText(const std::wstring& sizeBytes) {
    const long long size = NumberOf(sizeBytes);
    wchar_t text[64];
    if (size <= 1000000)
        swprintf(text, 64, L"%dK", static_cast<int>(size / 1000));
    else
        swprintf(text, 64, L"%.1fM", static_cast<double>(size) / 1000000.0);
    return text;
}

std::wstring NetSaveDateText(const std::wstring& millis) {
    const __time64_t seconds = NumberOf(millis) / 1000;
    struct tm local {};
    if (_localtime64_s(&local, &seconds) != 0) return std::wstring();
    wchar_t text[64];
    return wcsftime(text, 64, L"%Y-%m-%d %H:%M:%S", &local) ? text : std::wstring();
}

_tagTaskInfo NetSaveRow(const _tagGsvInfoFromNet& save) {
    _tagTaskInfo row;
    row.name = CString(L"[存档] ") + save.appName;
    row.type = L"gsv";
    row.packageName = save.packageName;
    row.versionName = save.versionName;
    row.url = save.downloadPath;
    row.iconUrl = save.icon;
    row.state = L"等待安装";
    row.sizeText = NetSaveSizeText(save.size.GetString()).c_str();
    row.date = NetSaveDateText(save.dateTimeMillis.GetString()).c_str();
    return row;
}

std::wstring NetSaveRestoreCommand(const _tagTaskInfo& row) {
    return L"qel:download|url=" + WithoutBars(row.url, L"%7C") + L"|name=" + WithoutBars(row.name, L"_") +
           L"|type=" + WithoutBars(row.type, L"_") + L"|size=" + WithoutBars(row.sizeText, L"_") +
           L"|package=" + WithoutBars(row.packageName, L"_") + L"|version=" + WithoutBars(row.versionName, L"_") +
           L"|icon=" + WithoutBars(row.iconUrl, L"%7C");
}

bool IsIconFileStem(const std::wstring& packageName) {
    if (packageName.empty() || packageName.size() > 200) return false;
    size_t start = 0;
    while (true) {
        const size_t dot = packageName.find(L'.', start);
        const std::wstring word = packageName.substr(start, dot == std::wstring::npos ? dot : dot - start);
        if (word.empty() || !IsAsciiLetter(word[0])) return false;
        for (wchar_t c : word)
            if (!IsAsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'_') return false;
        if (start == 0 && IsDeviceWord(word)) return false;
        if (dot == std::wstring::npos) return true;
        start = dot + 1;
    }
}

bool LooksGzip(const std::string& bytes) {
    return bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[2]) == 0x08;
}

bool GunzipReply(const std::string& bytes, size_t maxOutput, std::string& text) {
    text.clear();
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char piece[8192];
    int code = Z_OK;
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        code = inflate(&stream, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) break;
        text.append(piece, sizeof piece - stream.avail_out);
        if (text.size() > maxOutput) code = Z_MEM_ERROR;
        if (code == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) code = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    if (code != Z_STREAM_END) text.clear();
    return code == Z_STREAM_END;
}
