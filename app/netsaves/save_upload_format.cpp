/*
 * Turns a save record into the text that surrounds the two files of a multipart upload, and reads
 * the upload and share replies. The parts are framed by the same boundary that
 * UploadRequestHeaders announces, so both must change together or the body cannot be split.
 * BuildUploadBodyParts sends the record's uploadDigest as it stands, so the digest must be filled
 * in beforehand. No state is kept between calls.
 */
#include "netsaves/save_upload_format.h"

#include "helper/MD5Checksum.h"
#include "netsaves/net_save_texts.h"

#include <tinyxml.h>
#include <windows.h>

#include <cstdlib>

const char kUploadBoundary[] = "---------------------------ui49m940b945e1";

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call only measures and the second fills the string. The length is passed
    // explicitly, so no terminating null is counted.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string bytes(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    return bytes;
}

std::string Field(const char* name, const CString& value) {
    return std::string("--") + kUploadBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           Utf8(value.GetString()) + "\r\n";
}

// Ends with the blank line after which the file's bytes must follow directly.
std::string FileHeader(const char* name, const CString& path) {
    return std::string("--") + kUploadBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + Utf8(UploadFileName(path.GetString())) +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

// Passes null through, as TextOf does by returning an empty string, so a chain of lookups needs no
// check at each level.
const TiXmlElement* Child(const TiXmlNode* node, const char* name) { return node ? node->FirstChildElement(name) : nullptr; }

std::string TextOf(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

}  // namespace

std::string Md5HexOf(const std::wstring& text) {
    std::string hex(CStringA(CMD5Checksum::GetMD5(CString(text.c_str()))).GetString());
    for (char& c : hex) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return hex;
}

std::string UploadDigest(const std::wstring& userId, const std::wstring& archiveMd5, const std::wstring& fixedText) {
    // The inner digest is hashed again as text, so its lower case affects the result. Its
    // characters are ASCII, so widening them one by one loses nothing.
    const std::string inner = Md5HexOf(userId + archiveMd5);
    return Md5HexOf(std::wstring(inner.begin(), inner.end()) + fixedText);
}

std::wstring UploadRequestHeaders() {
    return L"Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: multipart/form-data; boundary=" +
           std::wstring(kUploadBoundary, kUploadBoundary + sizeof kUploadBoundary - 1) +
           L"\r\nCache-Control: no-cache\r\n\r\n";
}

std::wstring UploadFileName(const std::wstring& path) {
    // In "C:\saves\a.zip" the last separator is at index 8, so the name starts at 9. A path ending
    // in a separator gives an empty name.
    std::wstring name = path.substr(path.find_last_of(L"\\/") == std::wstring::npos ? 0
                                                                                    : path.find_last_of(L"\\/") + 1);
    for (wchar_t& c : name)
        if (c == L'"' || c == L'\r' || c == L'\n') c = L'_';
    return name;
}

UploadBodyParts BuildUploadBodyParts(const _tagGsvInfoFromNet& save) {
    UploadBodyParts parts;
    parts.head = Field("userid", save.userId) + Field("authorEmail", CString()) + Field("author", save.author) +
                 Field("packageName", save.packageName) + Field("versionName", save.versionName) +
                 Field("versionCode", save.versionCode) + Field("appName", save.appName) +
                 Field("title", save.title) + Field("descrption", save.description) + Field("size", save.size) +
                 Field("md5", save.md5) + Field("secret_key", save.uploadDigest) +
                 FileHeader("files", save.archivePath);
    // The leading CR LF belongs to the delimiter and not to the archive, whose bytes end just
    // before it.
    parts.iconHead = "\r\n" + FileHeader("iconFiles", save.iconPath);
    parts.tail = std::string("\r\n--") + kUploadBoundary +
                 "\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nsubmit\r\n--" + kUploadBoundary + "--";
    return parts;
}

int ParseUploadReply(const std::string& reply) {
    TiXmlDocument document;
    document.Parse(reply.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return 0;
    const TiXmlElement* result = Child(Child(&document, "datas"), "uploadResult");
    if (TextOf(Child(result, "code")) != "1") return 0;
    const std::string id = TextOf(Child(result, "id"));
    // Text without a leading number gives 0, and an overlong number is clamped to the largest long
    // long. The range test turns both into 0, as it does 2147483648, one more than an int holds.
    const long long value = std::strtoll(id.c_str(), nullptr, 10);
    return value > 0 && value <= 0x7FFFFFFF ? static_cast<int>(value) : 0;
}

bool ShareReplyShared(const std::string& reply, size_t maxText) {
    // A plain reply is searched as it is; a gzip reply is replaced by its inflated text.
    std::string text = reply;
    if (LooksGzip(reply) && !GunzipReply(reply, maxText, text)) return false;
    return text.find("<code><![CDATA[1]]>") != std::string::npos;
}
