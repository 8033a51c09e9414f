// The texts made from system facts, apart from the calls that gather them.
#pragma once

namespace qel_internal {

// What the system reports about its version, as the edition name needs it.
struct WindowsFacts {
    bool known;             // false when the version query failed
    unsigned major;
    unsigned minor;
    unsigned platformId;    // VER_PLATFORM_*
    bool workstation;       // VER_NT_WORKSTATION
    bool amd64Processor;    // native processor architecture
    bool serverR2;          // SM_SERVERR2
};

// A constant name such as "Windows 7"; "UnKnown" for versions not listed.
const wchar_t* EditionName(const WindowsFacts& facts);

// Twelve upper-case hex digits and a zero: the adapter address with its first
// byte mixed with bits 0-7 and its second with bits 16-23 of serial.
void FormatHostId(const unsigned char address[6], unsigned long serial, wchar_t out[13]);

}  // namespace qel_internal
