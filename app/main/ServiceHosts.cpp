/*
 * Works out where each web service is reached, as host text, as an http address or as a host and
 * port. A lookup goes through ServiceHostText, which gathers the environment override, the ini
 * value and the built-in name and lets ChooseHost pick the first that is not empty. Nothing is
 * cached here, so a changed setting counts from the next call.
 */
#include "main/ServiceHosts.h"

#include "places/environment.h"
#include "places/program_places.h"

#include <windows.h>

#include <cwchar>

namespace {

struct HostSetting {
    const wchar_t* key;
    const wchar_t* builtIn;
};

// Indexed by ServiceHost.
const HostSetting kHosts[] = {
    {L"page", L"pc.tobrelin.com"},
    {L"user", L"user.tobrelin.com"},
    {L"api", L"api.tobrelin.com"},
    {L"stats", L"stat.tobrelin.com"},
    {L"upload", L"upload.tobrelin.com"},
};

std::wstring ConfiguredHost(const wchar_t* key) {
    const std::wstring ini = SettingsFile();
    wchar_t value[256] = L"";
    GetPrivateProfileStringW(L"hosts", key, L"", value, 256, ini.c_str());
    return value;
}

}  // namespace

std::wstring ChooseHost(const std::wstring& overrideHost, const std::wstring& configured,
                        const std::wstring& builtIn) {
    if (!overrideHost.empty()) return overrideHost;
    return configured.empty() ? builtIn : configured;
}

std::wstring ServiceHostText(ServiceHost service) {
    const HostSetting& s = kHosts[static_cast<int>(service)];
    return ChooseHost(EnvironmentText(L"QEL_WEB_HOST", 256), ConfiguredHost(s.key), s.builtIn);
}

std::wstring ServiceHostUrl(ServiceHost service) { return L"http://" + ServiceHostText(service); }

void SplitHostPort(const std::wstring& hostText, std::wstring& host, unsigned short& port) {
    // "a:8080" gives host "a" and port 8080; "a:70000" is out of range and keeps port 80, though
    // the host is still cut to "a".
    const size_t colon = hostText.rfind(L':');
    host = hostText.substr(0, colon);
    port = 80;
    if (colon == std::wstring::npos) return;
    const unsigned long value = std::wcstoul(hostText.c_str() + colon + 1, nullptr, 10);
    if (value > 0 && value <= 65535) port = static_cast<unsigned short>(value);
}
