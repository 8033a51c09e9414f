// The web addresses the library talks to. Each is a setting: key "api",
// "testapi" or "share" of section [hosts] in qelSet.ini beside the library,
// else the built-in default; QEL_WEB_HOST ("host:port"), when set, replaces
// both API hosts.
#pragma once

#include <string>

namespace qel_net {

struct WebHost {
    std::wstring host;
    unsigned short port;
};

WebHost ApiHost();
WebHost TestApiHost();
// "http://" + host (with ":port" when it is not 80) + path.
std::wstring ApiUrl(const wchar_t* path);
// The address prefix of cloud-disk share links.
std::wstring SharePrefix();

// "host" or "host:port"; port 80 when none is given.
WebHost ParseWebHost(const std::wstring& text);

}  // namespace qel_net
