#include "support/web_standin.h"

#include "support/test_files.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace qel_test {

namespace {

// A stand-in that never answers must fail a test, not hang it.
const DWORD kSocketWaitMs = 60000;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7F would be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Compares every name in lower case instead of using the map's own lookup, since a logged request
// keeps its header names as the JSON gives them.
std::string FindHeader(const std::map<std::string, std::string>& headers, const std::string& name) {
    const std::string wanted = Lower(name);
    for (const auto& pair : headers)
        if (Lower(pair.first) == wanted) return pair.second;
    return std::string();
}

// Collects 6 bits a character and gives out a byte whenever 8 are there; the first character
// outside the alphabet, such as the padding, ends the text. "TWE=" brings 19, 22 and 4: after 12
// bits comes 77 ('M') with 4 bits left, after 10 comes 97 ('a') with 2 left, which are dropped.
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        size_t value = alphabet.find(c);
        if (value == std::string::npos) break;
        // Older bits fall off the top of the unsigned value, which does no harm as fewer than 8
        // are still needed.
        bits = bits << 6 | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

class Winsock {
public:
    Winsock() { WSAStartup(MAKEWORD(2, 2), &data_); }
    ~Winsock() { WSACleanup(); }

private:
    WSADATA data_{};
};

SOCKET Connect() {
    // Started at the first connection and kept until the program ends, so the socket calls below
    // always find it ready.
    static Winsock winsock;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kSocketWaitMs), sizeof kSocketWaitMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&kSocketWaitMs), sizeof kSocketWaitMs);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(WebStandIn::Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// send may take only part of the bytes, so the loop goes on from where it stopped; pieces of at
// most 1 MiB keep the length within an int.
bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(s, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20)), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the header block is complete; what follows it stays in rest.
bool ReadHead(SOCKET s, std::string& head, std::string& rest) {
    std::string data;
    char buffer[8192];
    for (;;) {
        // The whole text is searched again after each read, because the blank line may be split
        // between two of them.
        size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = data.substr(0, end);
            rest = data.substr(end + 4);
            return true;
        }
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
}

// Takes the number after the first space of the status line, so "HTTP/1.1 200 OK" gives 200 and a
// line without a space gives 0. Header lines without a colon are skipped, and a repeated header
// keeps its last value.
void ParseHead(const std::string& head, HttpReply& reply) {
    size_t lineEnd = head.find("\r\n");
    const std::string status = head.substr(0, lineEnd);
    size_t space = status.find(' ');
    reply.status = space == std::string::npos ? 0 : atoi(status.c_str() + space + 1);
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        // Names are stored in lower case, as HttpReply promises; only blanks before the value are
        // cut.
        reply.headers[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
}

// Reads up to the declared length or maxBody, whichever is smaller, starting with the bytes that
// came along with the head. Without a Content-Length it reads until the server closes or maxBody
// is reached.
void ReadBody(SOCKET s, std::string rest, size_t maxBody, HttpReply& reply) {
    const std::string declared = reply.Header("Content-Length");
    const bool sized = !declared.empty();
    const size_t length = sized ? static_cast<size_t>(_strtoui64(declared.c_str(), nullptr, 10)) : 0;
    const size_t wanted = sized ? std::min(length, maxBody) : maxBody;
    reply.body = rest.substr(0, std::min(rest.size(), wanted));
    bool closed = false;
    char buffer[65536];
    while (reply.body.size() < wanted) {
        int n = recv(s, buffer, static_cast<int>(std::min(sizeof buffer, wanted - reply.body.size())), 0);
        if (n <= 0) {
            // Only 0 is an orderly close; a negative result is an error or a time-out and must not
            // pass for the end of the body.
            closed = n == 0;
            break;
        }
        reply.body.append(buffer, static_cast<size_t>(n));
    }
    // With 100 bytes declared and maxBody 64 the body holds 64 bytes and is not complete. Without
    // a declared length, stopping at maxBody leaves closed false, so that body is not complete
    // either.
    reply.complete = sized ? reply.body.size() == length : closed;
}

std::string Control(const std::string& method, const std::string& target, const std::string& body = "") {
    HttpReply reply = WebStandIn::Fetch(method, "/_standin/" + target, "", body);
    return reply.status == 200 && reply.complete ? reply.body : std::string();
}

}  // namespace

std::string StandInRequest::Header(const std::string& name) const { return FindHeader(headers, name); }

std::string HttpReply::Header(const std::string& name) const { return FindHeader(headers, name); }

std::string PercentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the table indexes in range: 0xE5 gives 14 and 5, so "%E5". A blank
    // becomes "%20".
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool WebStandIn::Running() { return Port() > 0; }

int WebStandIn::Port() {
    const char* port = getenv("QEL_WEB_PORT");
    return port ? atoi(port) : 0;
}

std::wstring WebStandIn::Host() { return L"127.0.0.1:" + std::to_wstring(Port()); }

std::wstring WebStandIn::Url(const std::wstring& path) { return L"http://" + Host() + path; }

std::string WebStandIn::UrlUtf8(const std::string& path) { return "http://" + Utf8(Host()) + path; }

std::vector<StandInRequest> WebStandIn::Requests() {
    std::vector<StandInRequest> requests;
    const std::string text = Control("GET", "requests");
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // A failed request gives an empty text, which does not parse; the caller then gets an empty
    // list, just as for an empty log.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isArray()) return requests;
    for (const Json::Value& item : root) {
        StandInRequest request;
        request.method = item["method"].asString();
        request.path = item["path"].asString();
        request.query = item["query"].asString();
        // Query and body may hold any bytes, which a JSON string cannot carry as they are, so they
        // come as Base64.
        request.queryBytes = Base64Decode(item["query_b64"].asString());
        request.body = Base64Decode(item["body_b64"].asString());
        for (const std::string& name : item["headers"].getMemberNames())
            request.headers[name] = item["headers"][name].asString();
        requests.push_back(request);
    }
    return requests;
}

std::vector<StandInRequest> WebStandIn::RequestsTo(const std::string& path) {
    std::vector<StandInRequest> matching;
    for (const StandInRequest& request : Requests())
        if (request.path == path) matching.push_back(request);
    return matching;
}

bool WebStandIn::Reset() { return !Control("POST", "reset").empty(); }

bool WebStandIn::SetFault(const std::string& path, const std::string& mode, long long arg, int times) {
    std::string target = "fault?path=" + PercentEncode(path) + "&mode=" + PercentEncode(mode) +
                         "&arg=" + std::to_string(arg);
    // times is sent only when positive; left out, the fault stays until Reset.
    if (times > 0) target += "&times=" + std::to_string(times);
    return !Control("POST", target).empty();
}

bool WebStandIn::SetReply(const std::string& path, const std::string& body, int status,
                          const std::string& contentType) {
    return !Control("POST", "reply?path=" + PercentEncode(path) + "&status=" + std::to_string(status) +
                                "&type=" + PercentEncode(contentType),
                    body)
                .empty();
}

bool WebStandIn::PutFile(const std::string& name, const std::string& bytes) {
    return !Control("POST", "files?name=" + PercentEncode(name), bytes).empty();
}

// A reply with status 0 means that the connection, the sending or the reading of the head failed.
// The head is kept even when the body then breaks off, so callers have to look at complete as
// well.
HttpReply WebStandIn::Fetch(const std::string& method, const std::string& target, const std::string& extraHeaders,
                            const std::string& body, size_t maxBody) {
    HttpReply reply;
    SOCKET s = Connect();
    if (s == INVALID_SOCKET) return reply;
    // "Connection: close" makes the server end the connection after its reply, which is what marks
    // the end of a body without a declared length.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + Utf8(Host()) +
                          "\r\nConnection: close\r\n" + extraHeaders;
    // A POST declares its length even when it is 0, so the server does not have to guess whether a
    // body follows.
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    std::string head, rest;
    if (SendAll(s, request) && ReadHead(s, head, rest)) {
        ParseHead(head, reply);
        // The reply to HEAD may declare a length but brings no body; reading one would wait in
        // vain. complete stays false for it.
        if (method != "HEAD") ReadBody(s, rest, maxBody, reply);
    }
    closesocket(s);
    return reply;
}

}  // namespace qel_test
