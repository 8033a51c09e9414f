// Edition names, the host id, IP addresses and disk queries.
#include "QelUtils.h"
#include "system/system_facts_text.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qel_test;
using qel_internal::WindowsFacts;

TEST(EditionName, ByVersionPlatformAndProductType) {
    const unsigned nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS;
    // The rows are filled by position. Version 4.0 is split by platform, where one that is neither
    // NT nor 9x falls to Windows 98. For 5.2, the x64 edition of XP needs both the workstation
    // flag and the one after it; with either missing the name is Server 2003, and the last flag
    // adds R2. Names end at 6.2, so 6.3 and 10.0 are unknown. The last row has a listed version,
    // but its first flag is false, which overrides the rest.
    struct Case {
        WindowsFacts facts;
        const wchar_t* name;
    } cases[] = {
        {{true, 4, 0, nt, true, false, false}, L"Windows NT 4.0"},
        {{true, 4, 0, w9x, false, false, false}, L"Windows 95"},
        {{true, 4, 0, VER_PLATFORM_WIN32s, false, false, false}, L"Windows 98"},
        {{true, 4, 10, w9x, false, false, false}, L"Windows 98"},
        {{true, 4, 90, w9x, false, false, false}, L"Windows Me"},
        {{true, 5, 0, nt, true, false, false}, L"Windows 2000"},
        {{true, 5, 1, nt, true, true, false}, L"Windows XP"},
        {{true, 5, 2, nt, true, true, false}, L"Windows XP Professional x64 Edition"},
        {{true, 5, 2, nt, true, false, false}, L"Windows Server 2003"},
        {{true, 5, 2, nt, false, true, false}, L"Windows Server 2003"},
        {{true, 5, 2, nt, false, true, true}, L"Windows Server 2003 R2"},
        {{true, 6, 0, nt, true, true, false}, L"Windows Vista"},
        {{true, 6, 0, nt, false, true, false}, L"Windows Server 2008"},
        {{true, 6, 1, nt, true, false, false}, L"Windows 7"},
        {{true, 6, 1, nt, false, true, true}, L"Windows Server 2008 R2"},
        {{true, 6, 2, nt, true, true, false}, L"Windows 8"},
        {{true, 6, 2, nt, false, true, false}, L"Windows Server 2012"},
        {{true, 6, 3, nt, true, true, false}, L"UnKnown"},
        {{true, 10, 0, nt, true, true, false}, L"UnKnown"},
        {{true, 3, 100, nt, true, false, false}, L"UnKnown"},
        {{false, 6, 1, nt, true, true, false}, L"UnKnown"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, qel_internal::EditionName(c.facts))
            << c.facts.major << "." << c.facts.minor << " workstation " << c.facts.workstation;
    }
}

TEST(EditionName, ThisSystemGetsANameFromTheTable) {
    const std::wstring name = QelUtilsBase::GetSystemName();
    // The result depends on the machine, so only its form is checked. Finding the prefix at
    // position 0 means that the name starts with it.
    EXPECT_TRUE(name == L"UnKnown" || name.rfind(L"Windows ", 0) == 0) << Utf8(name);
    EXPECT_EQ(0, QelUtilsBase::IsWow64()) << "a 64-bit process";
    EXPECT_EQ(4.0, QelUtilsBase::GetQelInstallerVersion());
    EXPECT_EQ(1.0, QelUtilsBase::GetQelPcClientVersion());
}

TEST(HostId, AdapterAddressMixedWithTheVolumeSerial) {
    // The two bytes are combined by exclusive or. With serial 0x12345678, 0x00 and 0x78 give 78,
    // and 0x1A and 0x34 give 2E. The other four address bytes pass unchanged, and the serial's
    // remaining bits are not used.
    struct Case {
        unsigned char address[6];
        unsigned long serial;
        const wchar_t* id;
    } cases[] = {
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0, L"001A2B3C4D5E"},
        // Bits 0-7 go into the first byte, bits 16-23 into the second.
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0x12345678, L"782E2B3C4D5E"},
        {{0, 0, 0, 0, 0, 0}, 0xA1B2C3D4, L"D4B200000000"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, L"0000FFFFFFFF"},
    };
    for (const Case& c : cases) {
        // Twelve digits and the terminator. The filling makes a digit or terminator that was not
        // written show up in the comparison.
        wchar_t id[13];
        wmemset(id, L'#', 13);
        qel_internal::FormatHostId(c.address, c.serial, id);
        EXPECT_STREQ(c.id, id);
    }
}

TEST(HostId, TwelveUpperCaseHexDigitsCachedForTheProcess) {
    const char* id = QelUtilsBase::GetHostID();
    ASSERT_NE(nullptr, id);
    ASSERT_EQ(12u, strlen(id));
    for (const char* c = id; *c; ++c) EXPECT_TRUE(strchr("0123456789ABCDEF", *c)) << id;
    // Compares the pointers, not the texts: the second call must return the very same buffer.
    EXPECT_EQ(id, QelUtilsBase::GetHostID());
}

TEST(IpAddress, HostOfAUrlInDottedFormCutToTheBuffer) {
    // 16 bytes hold the longest dotted address, 15 characters, and its terminator.
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(nullptr, QelUtilsBase::GetSpecifiedIPAddress(buffer, 16, L"not a url"));
    // A bare host name is refused because it is not a URL. Both failures return null and leave the
    // buffer as it was.
    EXPECT_EQ(nullptr, QelUtilsBase::GetSpecifiedIPAddress(buffer, 16, L"localhost"));
    EXPECT_EQ('#', buffer[0]);

    // Port, path and query are dropped before the name is resolved. Success returns the caller's
    // own buffer.
    ASSERT_EQ(buffer, QelUtilsBase::GetSpecifiedIPAddress(buffer, 16, L"http://localhost:8080/a?b=c"));
    EXPECT_STREQ("127.0.0.1", buffer);

    char small[5];
    // Five bytes leave room for four characters and the terminator. The cut is reported as
    // success, so a caller can't tell a shortened address by the result.
    ASSERT_EQ(small, QelUtilsBase::GetSpecifiedIPAddress(small, sizeof small, L"http://localhost/"));
    EXPECT_STREQ("127.", small) << "cut to the buffer and terminated";
}

TEST(Disks, FreeSpaceOnlyForPathsWithADriveLetter) {
    TempDir dir;
    // These checks expect a drive C and no drive Q on the machine.
    EXPECT_NE(0u, QelUtilsBase::GetDiskInformation(L"C:\\"));
    EXPECT_EQ(0u, QelUtilsBase::GetDiskInformation(L"Q:\\"));
    EXPECT_GT(QelUtilsBase::GetCurrentDiskFreeSpace(dir.Path().c_str()), 0u);
    // A network path, a relative one, an empty one and a drive that is not there all give 0.
    for (const wchar_t* path : {L"\\\\server\\share\\x", L"relative\\x", L"", L"Q:\\nothing"})
        EXPECT_EQ(0u, QelUtilsBase::GetCurrentDiskFreeSpace(path)) << Utf8(path);
    EXPECT_EQ(0u, QelUtilsBase::GetCurrentDiskFreeSpace(nullptr));
}
