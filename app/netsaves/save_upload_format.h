// One save upload and its share as bytes: the upload digest, the request's
// headers and the three text parts of its multipart body that surround the
// archive's and the icon's bytes, the upload reply's new id and the share
// reply's verdict. Pure: no file or socket.
#pragma once

#include "netsaves/GsvInfoFromNet.h"

#include <string>

// "---------------------------ui49m940b945e1"
extern const char kUploadBoundary[];

// Lower-case hexadecimal MD5 of the text in the ANSI code page.
std::string Md5HexOf(const std::wstring& text);
// MD5 of (MD5 of user id + archive MD5) + the fixed text.
std::string UploadDigest(const std::wstring& userId, const std::wstring& archiveMd5, const std::wstring& fixedText);

// The request's own headers, each line ended by CR LF.
std::wstring UploadRequestHeaders();

// The body is head + archive bytes + iconHead + icon bytes + tail, all text
// in UTF-8. The file names sent are the files' base names, never where the
// user keeps them.
struct UploadBodyParts {
    std::string head;      // the form fields and the archive's part header
    std::string iconHead;  // the icon's part header
    std::string tail;      // the submit field and the closing boundary
};
UploadBodyParts BuildUploadBodyParts(const _tagGsvInfoFromNet& save);

// The last part of a Windows or slash path; quotes and line breaks, which
// would end the header value, become "_".
std::wstring UploadFileName(const std::wstring& path);

// The new save's id of an upload reply (UTF-8 XML: datas/uploadResult with
// code "1" and id); 0 for any other reply.
int ParseUploadReply(const std::string& reply);

// The share reply says shared ("<code><![CDATA[1]]>"); a gzip reply is
// inflated first (to at most maxText bytes).
bool ShareReplyShared(const std::string& reply, size_t maxText);
