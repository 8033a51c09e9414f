// The save services of the logged-in user: the list of uploaded saves, one
// upload, one share. Each reply is read to its end, but never beyond a cap:
// a reply that grows past it counts as failed.
#include "helper/CommonHelper.h"
#include "netsaves/GsvInfoFromNet.h"
#include "Internet.h"
#include "main/ServiceHosts.h"
#include "netsaves/net_save_texts.h"
#include "netsaves/save_upload_format.h"
#include "places/folders.h"

#include <wininet.h>

#include <fstream>
#include <memory>

// Holds the list from the last load. LoadMyUploadedSaves empties it before reading the file and
// swaps in a parsed list only when the whole text is accepted.
std::vector<_tagGsvInfoFromNet> g_vecNetSaves;
// 0 is idle and 1 is busy. ShowNetworkSaves claims it with a compare-exchange, so one fetch runs
// at a time. The thread sets it back to 0 after filling the rows, or ShowNetworkSaves does when no
// thread could be started.
std::atomic<int> g_bNetSavesBusy{0};
_tagGsvInfoFromNet g_CurUploadSave;
int g_nLastUploadId = 0;

namespace {

// 16,777,216 bytes. It bounds the downloaded reply, the inflated text and the file read back.
const size_t kSaveListCap = 16u << 20;
const size_t kShortReplyCap = 64u << 10;

// Closes its handle on every return path. It must not be copied, or both copies would close the
// same handle. GetFromService declares session, connection and request in that order, so they are
// closed in reverse, children before parents.
struct InternetHandle {
    HINTERNET handle;
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
};

// Reads until the end of the body; false on a failed read or past cap.
bool ReadToEnd(HINTERNET request, size_t cap, std::string& reply) {
    // After a false return the string may hold part of a body, so callers must not use it.
    reply.clear();
    char piece[8000];
    DWORD read = 0;
    while (true) {
        if (!InternetReadFile(request, piece, sizeof piece - 1, &read)) return false;
        // WinINet marks the end of the body by a successful read of zero bytes.
        if (read == 0) return true;
        // Tested before the append, so the string never exceeds cap. With 65,536 allowed and
        // 64,000 held, a piece of 1,536 bytes still fits and one of 1,537 fails.
        if (reply.size() + read > cap) return false;
        reply.append(piece, read);
    }
}

// GET of path on a service host; true with the whole body of a 200 reply.
bool GetFromService(ServiceHost service, const std::wstring& pathAndQuery, size_t cap, std::string& reply) {
    std::wstring host;
    unsigned short port = 80;
    SplitHostPort(ServiceHostText(service), host, port);
    InternetHandle session{InternetOpenW(L"PostData", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (!session.handle) return false;
    InternetHandle connection{
        InternetConnectW(session.handle, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)};
    if (!connection.handle) return false;
    InternetHandle request{
        HttpOpenRequestW(connection.handle, L"GET", pathAndQuery.c_str(), nullptr, nullptr, nullptr, 0, 0)};
    if (!request.handle || !HttpSendRequestW(request.handle, nullptr, 0, nullptr, 0)) return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    // The number flag makes WinINet store the status as a DWORD instead of text. It is checked
    // before the body is read, so an error page is not taken for data.
    if (!HttpQueryInfoW(request.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != 200)
        return false;
    return ReadToEnd(request.handle, cap, reply);
}

bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also gives false, because writing to an unopened stream sets its error state.
    return static_cast<bool>(out);
}

bool ReadCapped(const std::wstring& path, size_t cap, std::string& bytes) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return false;
    // Asking for one byte more than cap tells a file of exactly cap bytes from a longer one
    // without querying its size.
    bytes.resize(cap + 1);
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // Most files end before the buffer is full, which sets the stream's fail state, so the byte
    // count decides here and not the stream.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes.size() <= cap;
}

// The id as the query's value: its ANSI bytes, any that could end or
// change the query percent-encoded.
std::wstring QueryValue(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring text;
    // The bytes are taken as unsigned so that those above 127 give valid indexes into kHex: 0xD6
    // gives 13 and 6, written "%D6".
    for (unsigned char c : bytes) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~') {
            text += static_cast<wchar_t>(c);
        } else {
            text += L'%';
            text += static_cast<wchar_t>(kHex[c >> 4]);
            text += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return text;
}

// Sends size bytes of the file in pieces; the file must still hold them.
void WriteFilePart(CHttpFile& request, const CString& path, unsigned int size) {
    if (size == 0) return;
    std::ifstream in(path.GetString(), std::ios::binary);
    char piece[8192];
    // A size of 20,000 goes out as 8192, 8192 and 3616 bytes.
    for (unsigned int left = size; left > 0;) {
        const std::streamsize want = left < sizeof piece ? left : sizeof piece;
        in.read(piece, want);
        // The total length is already announced by now, so a file that has become shorter cannot
        // be made good. The exception ends the upload in UploadSave's catch, which returns 0.
        if (in.gcount() != want) throw CInternetException(ERROR_HANDLE_EOF);
        request.Write(piece, static_cast<UINT>(want));
        left -= static_cast<unsigned int>(want);
    }
}

}  // namespace

int CCommonHelper::FetchMyUploadedSaves(const std::wstring& userId) {
    std::string reply;
    const std::wstring query = L"?userid=" + QueryValue(WideToMulti(userId));
    if (!GetFromService(ServiceHost::Api, L"/api/qelsfv2/qel_sf_myupload.php" + query, kSaveListCap, reply))
        return 0;
    const std::wstring folder = GetAppDir() + L"\\drv";
    if (!EnsureFolder(folder)) return 0;
    std::string text;
    // A gzip header alone takes 10 bytes, so anything shorter is treated as plain text.
    if (reply.size() > 9 && LooksGzip(reply)) {
        if (!GunzipReply(reply, kSaveListCap, text)) return 0;
    } else {
        text.swap(reply);
    }
    const std::wstring file = folder + L"\\mygsv.dat";
    // The file holds the inflated text, so LoadMyUploadedSaves can parse it without knowing how
    // the reply was packed.
    if (!WriteWhole(file, text)) return 0;
    return LoadMyUploadedSaves(file);
}

int CCommonHelper::LoadMyUploadedSaves(const std::wstring& xmlPath) {
    g_vecNetSaves.clear();
    std::string xml;
    if (!ReadCapped(xmlPath, kSaveListCap, xml)) return 0;
    std::vector<_tagGsvInfoFromNet> saves;
    if (!ParseSaveListXml(xml, saves)) return 0;
    g_vecNetSaves.swap(saves);
    return 1;
}

// The service takes the user id as the form field it checks; without a
// logged-in user there is nothing to send.
int CCommonHelper::UploadSave(const _tagGsvInfoFromNet& save) {
    if (save.userId.IsEmpty()) return 0;
    const UploadBodyParts parts = BuildUploadBodyParts(save);
    const unsigned int archiveSize = GetFileSizeByFind(save.archivePath);
    const unsigned int iconSize = GetFileSizeByFind(save.iconPath);
    // Summed in 64 bits because two files of 3,000,000,000 bytes would wrap to 1,705,032,704 in 32
    // bits. The request takes its length as a DWORD, so larger totals are refused before
    // connecting.
    const unsigned long long total = static_cast<unsigned long long>(parts.head.size()) + parts.iconHead.size() +
                                     parts.tail.size() + archiveSize + iconSize;
    if (total > 0xFFFFFFFFull) return 0;
    std::wstring host;
    unsigned short port = 80;
    SplitHostPort(ServiceHostText(ServiceHost::Upload), host, port);
    try {
        CInternetSession session;
        // Declared after the session, and the request after the connection, so that they are
        // destroyed in the order request, connection, session.
        std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(host.c_str(), port));
        std::unique_ptr<CHttpFile> request(connection->OpenRequest(L"POST", L"/api/qel_sf_upload_2.php"));
        const std::wstring headers = UploadRequestHeaders();
        request->AddRequestHeaders(headers.c_str(), HTTP_ADDREQ_FLAG_ADD_IF_NEW, static_cast<int>(headers.size()));
        // Announces the full body length. The five writes below must add up to exactly this total
        // and keep the order head, archive, icon header, icon, tail.
        request->SendRequestEx(static_cast<DWORD>(total));
        request->Write(parts.head.data(), static_cast<UINT>(parts.head.size()));
        WriteFilePart(*request, save.archivePath, archiveSize);
        request->Write(parts.iconHead.data(), static_cast<UINT>(parts.iconHead.size()));
        WriteFilePart(*request, save.iconPath, iconSize);
        request->Write(parts.tail.data(), static_cast<UINT>(parts.tail.size()));
        // Completes the sending, and must come before the status or the reply is asked for.
        request->EndRequest();
        DWORD status = 0;
        if (!request->QueryInfoStatusCode(status) || status != 200) return 0;
        std::string reply;
        if (!ReadToEnd(request->GetHandle(), kShortReplyCap, reply)) return 0;
        // Success is the new save's positive id, not 1 as in the other calls.
        return ParseUploadReply(reply);
    } catch (const CInternetException&) {
        return 0;
    }
}

int CCommonHelper::ShareSave(const std::wstring& saveId) {
    if (saveId.empty()) return 0;
    std::string reply;
    if (!GetFromService(ServiceHost::Api, L"/api/qelsfv2/qel_sf_share.php?id=" + saveId, kShortReplyCap, reply))
        return 0;
    // A 200 status is not enough; the body itself must say that the save is shared.
    return ShareReplyShared(reply, kShortReplyCap) ? 1 : 0;
}
