#include "http/curl_post.h"

#include "QelUtils.h"
#include "coding/text_code.h"
#include "core/net_settings.h"

#include <curl/curl.h>

#include <windows.h>

#include <mutex>

namespace qel_net {

namespace {

size_t AppendReply(char* data, size_t size, size_t count, void* target) {
    std::string* reply = static_cast<std::string*>(target);
    const size_t bytes = size * count;
    const size_t room = kMostPostReplyBytes - reply->size();
    reply->append(data, bytes < room ? bytes : room);
    return bytes;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

}  // namespace

bool httpPostLibcurl(const std::string& url, const char* body, std::string& reply) {
    reply.clear();
    // Two statistics workers may post at once; the library's global set-up
    // must run once, before either.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    // The API host is reached directly; a stalled server is given up.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A cut transfer or an error page is no answer: its text would be read
    // as a reply (and the UI counters dropped on it).
    if (result != CURLE_OK || status != 200) reply.clear();
    curl_easy_cleanup(curl);
    return true;
}

std::string DecodeCurlReply(const std::string& reply) {
    std::string out;
    qel_internal::QelTextDecode(reply.c_str(), static_cast<int>(reply.size()), out);
    return out;
}

int PostStatisticsBody(const wchar_t* path, const char* body) {
    std::string reply;
    if (!body || !httpPostLibcurl(Narrow(ApiUrl(path)), body, reply)) return 0;
    const std::string decoded = DecodeCurlReply(reply);
    if (decoded.empty()) return 0;
    QelUtilsGpk::ParseAppUpdateInfo(decoded.c_str());
    return 1;
}

}  // namespace qel_net
