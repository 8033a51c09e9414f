/*
 * Looks up the addresses on each call and caches nothing: the ini file first, the built-in text
 * otherwise, with the environment override ahead of both for the API hosts but not for the share
 * prefix, which is also not split into host and port.
 */
#include "core/net_settings.h"

#include "core/module_folder.h"

#include <windows.h>

#include <cwchar>

namespace qel_net {

namespace {

const wchar_t kDefaultApiHost[] = L"api.tobrelin.com";
const wchar_t kDefaultTestApiHost[] = L"testapi.tobrelin.com";
const wchar_t kDefaultSharePrefix[] = L"http://yun.qelpan.cn/";

std::wstring Setting(const wchar_t* key, const wchar_t* fallback) {
    const std::wstring file = std::wstring(ModuleFolder()) + L"\\qelSet.ini";
    wchar_t value[512];
    GetPrivateProfileStringW(L"hosts", key, fallback, value, 512, file.c_str());
    // A key that is present but blank reads as empty text, so the fallback is applied again here.
    return value[0] ? value : fallback;
}

WebHost HostSetting(const wchar_t* key, const wchar_t* fallback) {
    wchar_t override_[256];
    DWORD length = GetEnvironmentVariableW(L"QEL_WEB_HOST", override_, 256);
    // A length of 256 or more means the value did not fit, and it is then ignored.
    if (length > 0 && length < 256) return ParseWebHost(override_);
    return ParseWebHost(Setting(key, fallback));
}

}  // namespace

WebHost ParseWebHost(const std::wstring& text) {
    WebHost result{text, 80};
    // "localhost:8080" splits into localhost and 8080; a port of 0, 70000 or a non-number leaves
    // the whole text as host with port 80.
    const size_t colon = text.rfind(L':');
    if (colon == std::wstring::npos) return result;
    const unsigned long port = wcstoul(text.c_str() + colon + 1, nullptr, 10);
    if (port == 0 || port > 65535) return result;
    result.host = text.substr(0, colon);
    result.port = static_cast<unsigned short>(port);
    return result;
}

WebHost ApiHost() { return HostSetting(L"api", kDefaultApiHost); }

WebHost TestApiHost() { return HostSetting(L"testapi", kDefaultTestApiHost); }

std::wstring ApiUrl(const wchar_t* path) {
    const WebHost api = ApiHost();
    std::wstring url = L"http://" + api.host;
    if (api.port != 80) url += L":" + std::to_wstring(api.port);
    return url + path;
}

std::wstring SharePrefix() { return Setting(L"share", kDefaultSharePrefix); }

}  // namespace qel_net
