// The Google-services offer of this run and its query: one GET whose reply
// (perhaps gzip, then text-coded JSON) updates the offer row by row.
#include "helper/CommonHelper.h"
#include "gservices/gs_query.h"

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <mutex>

GsPackageInfo g_GsPackageInfo;

namespace {

std::mutex g_lockGsPackageInfo;

const DWORD kReplyLimit = 7999;

struct InternetHandle {
    HINTERNET handle;
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
};

// At most kReplyLimit bytes of the reply; false when the URL cannot be opened.
bool FetchReply(const std::wstring& url, std::string& reply) {
    InternetHandle session{InternetOpenW(L"VuvoRO/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (!session.handle) return false;
    InternetHandle request{
        InternetOpenUrlW(session.handle, url.c_str(), nullptr, 0, INTERNET_FLAG_NO_CACHE_WRITE, 0)};
    if (!request.handle) return false;
    // A reply may come in several pieces; only the limit cuts it.
    std::unique_ptr<char[]> buffer(new char[kReplyLimit + 1]());
    DWORD total = 0, read = 0;
    while (total < kReplyLimit &&
           InternetReadFile(request.handle, buffer.get() + total, kReplyLimit - total, &read) && read > 0)
        total += read;
    reply.assign(buffer.get(), total);
    return true;
}

// The reply text: inflated when it is gzip; empty when that fails.
std::string ReplyText(const std::string& reply) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.data());
    if (reply.size() <= 9 || bytes[0] != 0x1F || bytes[2] != 0x08) return reply;
    std::unique_ptr<unsigned char[]> inflated(GzipUncompress(bytes, static_cast<int>(reply.size())));
    return inflated ? std::string(reinterpret_cast<const char*>(inflated.get())) : std::string();
}

}  // namespace

GsPackageInfo CopyGsPackageInfo() {
    std::lock_guard<std::mutex> hold(g_lockGsPackageInfo);
    return g_GsPackageInfo;
}

void StoreGsPackageInfo(const GsPackageInfo& info) {
    std::lock_guard<std::mutex> hold(g_lockGsPackageInfo);
    g_GsPackageInfo = info;
}

int CCommonHelper::FetchGsPackageInfo(const std::wstring& url) {
    if (url.empty()) return 0;
    std::string reply;
    if (!FetchReply(url, reply)) return 0;
    const std::string text = ReplyText(reply);
    if (text.empty()) return 0;
    const std::string decoded = Base64Decode(text);
    if (decoded.empty()) return 0;
    std::string json;
    Descramble(decoded, json);
    if (json.empty()) return 0;
    GsPackageInfo info = CopyGsPackageInfo();
    if (!TakeGsReplyRows(json, info)) return 0;
    StoreGsPackageInfo(info);
    return 1;
}
