/*
 * Turns facts gathered elsewhere into text: a Windows edition name from version numbers, and a
 * 12-digit host id from an adapter address and a volume serial number. Neither function queries
 * the system or keeps state, so equal arguments give equal results.
 */
#include "system/system_facts_text.h"

#include <windows.h>

#include <cwchar>

namespace qel_internal {
namespace {

// Packs both numbers into one switch value: V(6, 1) is 0x60001.
constexpr unsigned long V(unsigned major, unsigned minor) { return (major << 16) | minor; }

}  // namespace

const wchar_t* EditionName(const WindowsFacts& f) {
    if (!f.known) return L"UnKnown";
    const unsigned long version = V(f.major, f.minor);
    switch (version) {
    case V(4, 0):
        if (f.platformId == VER_PLATFORM_WIN32_NT) return L"Windows NT 4.0";
        if (f.platformId == VER_PLATFORM_WIN32_WINDOWS) return L"Windows 95";
        return L"Windows 98";
    case V(4, 10): return L"Windows 98";
    case V(4, 90): return L"Windows Me";
    case V(5, 0): return L"Windows 2000";
    case V(5, 1): return L"Windows XP";
    case V(5, 2):
        // Version 5.2 is shared by the server editions and 64-bit XP, so the product type and
        // processor decide.
        if (f.workstation && f.amd64Processor) return L"Windows XP Professional x64 Edition";
        return f.serverR2 ? L"Windows Server 2003 R2" : L"Windows Server 2003";
    case V(6, 0): return f.workstation ? L"Windows Vista" : L"Windows Server 2008";
    case V(6, 1): return f.workstation ? L"Windows 7" : L"Windows Server 2008 R2";
    case V(6, 2): return f.workstation ? L"Windows 8" : L"Windows Server 2012";
    default: return L"UnKnown";
    }
}

void FormatHostId(const unsigned char address[6], unsigned long serial, wchar_t out[13]) {
    unsigned char mixed[6];
    memcpy(mixed, address, sizeof mixed);
    // The serial changes two bytes only. With serial 0x1234ABCD, an address starting 00 1A becomes
    // CD 2E.
    mixed[0] ^= static_cast<unsigned char>(serial & 0xFF);
    mixed[1] ^= static_cast<unsigned char>((serial >> 16) & 0xFF);
    _snwprintf(out, 13, L"%02X%02X%02X%02X%02X%02X", mixed[0], mixed[1], mixed[2], mixed[3], mixed[4],
               mixed[5]);
    out[12] = L'\0';
}

}  // namespace qel_internal
