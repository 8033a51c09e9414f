// Statistics bodies and app-list queries POSTed with libcurl; their replies
// are Base64 text of the system's letter-pair code.
#pragma once

#include <string>

namespace qel_net {

// The most a POST reply may hold; longer replies are cut there.
const size_t kMostPostReplyBytes = 1u << 20;

// True when an easy handle could be made; `reply` gets what the server
// answered with status 200 (empty when the transfer failed or was refused).
bool httpPostLibcurl(const std::string& url, const char* body, std::string& reply);
// POST of body to the API host's path; 1 when the reply decoded to a text,
// which then goes to the app-update list reader.
int PostStatisticsBody(const wchar_t* path, const char* body);
// Base64, then letter pairs back to bytes.
std::string DecodeCurlReply(const std::string& reply);

}  // namespace qel_net
