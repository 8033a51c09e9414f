// The web stand-in of a test (qel_add_test WEB): its address, its request
// log, its misbehaviour switches and its file store, over plain sockets.
// See testing/web/standin.py for the control requests behind these calls.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qel_test {

// One request as the stand-in recorded it.
struct StandInRequest {
    std::string method;
    std::string path;        // percent-decoded, UTF-8
    std::string query;       // as sent, read as UTF-8
    std::string queryBytes;  // as sent, byte for byte
    std::map<std::string, std::string> headers;
    std::string body;
    // Case-insensitive; empty when absent.
    std::string Header(const std::string& name) const;
};

// One reply as read by WebStandIn::Fetch.
struct HttpReply {
    int status = 0;                              // 0: no reply at all
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The whole body arrived: as many bytes as Content-Length declared, or
    // the server closed the connection when it declared none.
    bool complete = false;
    std::string Header(const std::string& name) const;
};

class WebStandIn {
public:
    // False when the test runs without a stand-in.
    static bool Running();
    static int Port();
    // "127.0.0.1:<port>", as the program's host settings take it.
    static std::wstring Host();
    // "http://127.0.0.1:<port>" followed by path.
    static std::wstring Url(const std::wstring& path);
    static std::string UrlUtf8(const std::string& path);

    static std::vector<StandInRequest> Requests();
    // The recorded requests whose path equals path.
    static std::vector<StandInRequest> RequestsTo(const std::string& path);
    // Clears the log and every fault.
    static bool Reset();
    // mode: 404, 500, truncate, endless, slow, huge, badjson, badxml, gzip, off.
    // times 0 keeps the fault until Reset; n > 0 serves it n times.
    static bool SetFault(const std::string& path, const std::string& mode, long long arg = 0, int times = 0);
    // From now on (until Reset) path answers with this reply in place of its
    // canned one.
    static bool SetReply(const std::string& path, const std::string& body, int status = 200,
                         const std::string& contentType = "text/plain; charset=utf-8");
    // Stores bytes as /files/<name> (name in UTF-8, a plain file name).
    static bool PutFile(const std::string& name, const std::string& bytes);

    // One exchange on a connection of its own. target is sent byte for byte;
    // extraHeaders are whole "Name: value\r\n" lines. At most maxBody bytes
    // of the body are read.
    static HttpReply Fetch(const std::string& method, const std::string& target,
                           const std::string& extraHeaders = std::string(),
                           const std::string& body = std::string(), size_t maxBody = 64u << 20);
};

// Percent-encodes every byte outside the unreserved set of URLs.
std::string PercentEncode(const std::string& text);

}  // namespace qel_test
