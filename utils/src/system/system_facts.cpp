// Facts about this computer for the statistics bodies: Windows edition and
// word width, the host id, IP addresses and the library family's versions.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "system/system_facts_text.h"

#include <winsock2.h>
#include <nb30.h>
#include <shlwapi.h>

#include <cstring>

namespace {

// Cached narrow host id; empty until made.
char g_hostId[64];

// The size field must be set before the call, as it tells Windows that the extended structure was
// passed, the one with wProductType.
bool QueryVersion(OSVERSIONINFOEXW& info) {
    info = OSVERSIONINFOEXW{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
}

unsigned char NetbiosCommand(NCB& ncb) { return Netbios(&ncb); }

// The first adapter address that is not all zeros; all zeros when none.
void FirstAdapterAddress(unsigned char address[6]) {
    // Cleared first, so each early return below leaves the all-zero result.
    memset(address, 0, 6);
    LANA_ENUM lanas{};
    // One length byte and 255 adapter numbers make the 256 bytes.
    static_assert(sizeof lanas == 256, "enumeration buffer");
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
    ncb.ncb_length = sizeof lanas;
    if (NetbiosCommand(ncb) != NRC_GOODRET) return;
    for (int i = 0; i < lanas.length; ++i) {
        // The block is cleared before each command, so no field of the previous command carries
        // over.
        ncb = NCB{};
        // NetBIOS needs a reset of an adapter before other commands use it. If the reset fails,
        // the search goes on with the next adapter.
        ncb.ncb_command = NCBRESET;
        ncb.ncb_lana_num = lanas.lana[i];
        if (NetbiosCommand(ncb) != NRC_GOODRET) continue;
        struct {
            ADAPTER_STATUS status;
            NAME_BUFFER names[30];
        } adapter{};
        // The status takes 60 bytes and 30 names of 18 bytes take 540, which gives 600.
        static_assert(sizeof adapter == 600, "adapter status buffer");
        ncb = NCB{};
        ncb.ncb_command = NCBASTAT;
        ncb.ncb_lana_num = lanas.lana[i];
        // An asterisk padded with blanks to the 16 bytes of a NetBIOS name asks for the status of
        // the local adapter.
        memcpy(ncb.ncb_callname, "*               ", NCBNAMSZ);
        ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&adapter);
        ncb.ncb_length = sizeof adapter;
        // A failed status query ends the whole search with zeros, unlike a failed reset, which
        // skips one adapter.
        if (NetbiosCommand(ncb) != NRC_GOODRET) return;
        const unsigned char* mac = adapter.status.adapter_address;
        for (int b = 0; b < 6; ++b) {
            // One nonzero byte is enough to accept the address, and then all six bytes are copied.
            if (mac[b]) {
                memcpy(address, mac, 6);
                return;
            }
        }
    }
}

// Host name of url, or of this computer when url is null; empty on failure.
std::string HostNameOf(const wchar_t* url) {
    if (!url) {
        char name[128] = {};
        if (gethostname(name, sizeof name) != 0) return {};
        // A name that was cut to fit may come without a closing zero.
        name[sizeof name - 1] = '\0';
        return name;
    }
    // Text without a scheme, such as a bare host name, is not a URL for this test and gives an
    // empty name.
    if (!UrlIsW(url, URLIS_URL)) return {};
    wchar_t host[256] = {};
    DWORD size = 256;
    if (FAILED(UrlGetPartW(url, host, &size, URL_PART_HOSTNAME, 0))) return {};
    auto narrow = qel_internal::WideToFileApi(host);
    return narrow ? narrow.get() : std::string();
}

// Needs Winsock to be started by the caller and length to be at least 1. Takes the first IPv4
// address and copies the text out, because inet_ntoa returns a buffer owned by Winsock.
const char* DottedAddress(char* buffer, unsigned length, const wchar_t* url) {
    const std::string name = HostNameOf(url);
    if (name.empty()) return nullptr;
    hostent* host = gethostbyname(name.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list[0]) return nullptr;
    in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof address);
    const char* dotted = inet_ntoa(address);
    if (!dotted) return nullptr;
    // The caller's buffer bounds the text, which always ends with a zero.
    strncpy(buffer, dotted, length - 1);
    buffer[length - 1] = '\0';
    return buffer;
}

}  // namespace

// Looks the function up at run time, so the program still loads where kernel32 does not export it;
// the answer is then 0. A 32-bit process on 64-bit Windows gives 1, a native 64-bit process 0.
int QelUtilsBase::IsWow64() {
    using IsWow64Proc = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    auto query = kernel ? reinterpret_cast<IsWow64Proc>(
                              reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                        : nullptr;
    BOOL wow64 = FALSE;
    if (!query || !query(GetCurrentProcess(), &wow64)) return 0;
    return wow64 ? 1 : 0;
}

int QelUtilsBase::IsVista() {
    OSVERSIONINFOEXW info;
    return QueryVersion(info) && info.dwMajorVersion > 5 ? 1 : 0;
}

const wchar_t* QelUtilsBase::GetSystemName() {
    OSVERSIONINFOEXW info;
    qel_internal::WindowsFacts facts{};
    // When the query fails, the other facts stay zero and EditionName decides on this flag alone.
    facts.known = QueryVersion(info);
    if (facts.known) {
        SYSTEM_INFO system{};
        // The native call reports the real processor even to a 32-bit process, which GetSystemInfo
        // would tell x86.
        GetNativeSystemInfo(&system);
        facts.major = info.dwMajorVersion;
        facts.minor = info.dwMinorVersion;
        facts.platformId = info.dwPlatformId;
        facts.workstation = info.wProductType == VER_NT_WORKSTATION;
        facts.amd64Processor = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
        facts.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    }
    return qel_internal::EditionName(facts);
}

double QelUtilsBase::GetQelInstallerVersion() { return 4.0; }

double QelUtilsBase::GetQelPcClientVersion() { return 1.0; }

// The buffer needs 13 characters: 12 hex digits and a zero. Past that check the result is 1 even
// if no adapter or volume answers, because zeros are then used in their place.
int QelUtilsBase::GetAdapterMac(wchar_t* buffer, unsigned count) {
    if (!buffer || count < 13) return 0;
    DWORD serial = 0;
    if (!GetVolumeInformationW(L"c:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
    unsigned char address[6];
    FirstAdapterAddress(address);
    qel_internal::FormatHostId(address, serial, buffer);
    return 1;
}

// Made once and then served from g_hostId, so the pointer belongs to this file and must not be
// freed. A failure returns null.
const char* QelUtilsBase::GetHostID() {
    if (g_hostId[0]) return g_hostId;
    wchar_t wide[32] = {};
    if (!GetAdapterMac(wide, 32)) return nullptr;
    // Length -1 converts the closing zero as well, so the cached text is terminated.
    if (!WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, g_hostId, sizeof g_hostId, nullptr, nullptr))
        return nullptr;
    return g_hostId;
}

// The result is either null or the caller's own buffer, so it stays valid after WSACleanup. That
// cleanup runs on success and failure alike, to balance the WSAStartup above.
const char* QelUtilsBase::GetSpecifiedIPAddress(char* buffer, unsigned length, const wchar_t* url) {
    if (!buffer || length == 0) return nullptr;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return nullptr;
    const char* result = DottedAddress(buffer, length, url);
    WSACleanup();
    return result;
}
