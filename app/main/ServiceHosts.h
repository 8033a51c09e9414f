// Where the maker's web services are: each host is "host" or "host:port",
// taken from qelSet.ini beside the program (section [hosts], keys page, user,
// api, stats, upload), else a built-in default. QEL_WEB_HOST in the
// environment, when set, overrides every host (a local stand-in server).
#pragma once

#include <windows.h>

#include <string>

enum class ServiceHost { Page, User, Api, Stats, Upload };

// The host text of a service, as configured.
std::wstring ServiceHostText(ServiceHost service);
// "http://" followed by the host text.
std::wstring ServiceHostUrl(ServiceHost service);
// The host name and port of a host text; port 80 when it names none.
void SplitHostPort(const std::wstring& hostText, std::wstring& host, unsigned short& port);

// The choice itself, apart from where the values come from: the override
// when not empty, else the configured value when not empty, else the default.
std::wstring ChooseHost(const std::wstring& overrideHost, const std::wstring& configured,
                        const std::wstring& builtIn);
