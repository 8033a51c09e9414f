// The library's internal text primitives: Base64, code pages, URL coding,
// case-blind ordering and version texts.
#include "coding/text_convert.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <set>

using namespace qel_internal;

namespace {

struct Base64Case {
    std::string bytes;
    std::string text;
};

}  // namespace

TEST(Base64, EncodesAndDecodesStandardPadding) {
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const Base64Case& c : cases) {
        EXPECT_EQ(c.text, Base64Encode(c.bytes.data(), c.bytes.size())) << c.text;
        EXPECT_EQ(c.bytes, Base64Decode(c.text.c_str())) << c.text;
    }
}

TEST(Base64, DecodingStopsAtFirstCharacterOutsideTheAlphabet) {
    const Base64Case cases[] = {
        {"f", "Zg xx"},       // a space ends the input; two characters give one byte
        {"foo", "Zm9v\r\nYg=="},
        {"fo", "Zm8=Zm9v"},   // the first "=" ends it
        {"", "Z"},            // a lone character gives nothing
        {"", "@Zm9v"},
    };
    for (const Base64Case& c : cases) EXPECT_EQ(c.bytes, Base64Decode(c.text.c_str())) << c.text;
}

TEST(Base64, WideFormGoesThroughTheAnsiCodePage) {
    // "中文" in code page 936 is D6 D0 CE C4.
    EXPECT_EQ(std::wstring(L"中文"), Base64DecodeWide(L"1tDOxA=="));
    EXPECT_EQ(std::wstring(), Base64DecodeWide(L""));
}

TEST(CodePages, Utf8AndWideRoundTrip) {
    std::unique_ptr<wchar_t[]> wide = Utf8ToWide("\xE6\xB8\xB8\xE6\x88\x8F x");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::wstring(L"游戏 x"), wide.get());
    std::unique_ptr<char[]> utf8 = WideToUtf8(L"游戏 x");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(std::string("\xE6\xB8\xB8\xE6\x88\x8F x"), utf8.get());
    EXPECT_EQ(std::wstring(L"游戏"), Utf8StringToWide("\xE6\xB8\xB8\xE6\x88\x8F"));
    EXPECT_FALSE(Utf8ToWide(nullptr));
    EXPECT_FALSE(WideToUtf8(nullptr));
}

TEST(CodePages, FileApiTextIsCutAtTheFirstQuestionMark) {
    struct Case {
        const wchar_t* wide;
        std::string narrow;
    } cases[] = {
        {L"C:\\游戏\\a.apk", "C:\\\xD3\xCE\xCF\xB7\\a.apk"},
        {L"a?b", "a"},
        {L"x\x0E01y", "x"},  // no form in code page 936
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> narrow = WideToFileApi(c.wide);
        ASSERT_TRUE(narrow);
        EXPECT_EQ(c.narrow, narrow.get()) << qel_test::Utf8(c.wide);
    }
    std::unique_ptr<wchar_t[]> wide = FileApiToWide("C:\\\xD3\xCE\xCF\xB7");
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::wstring(L"C:\\游戏"), wide.get());
}

TEST(UrlCoding, EncodesBytesAndDecodesEscapes) {
    struct Case {
        std::string plain;
        std::string encoded;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"(x)*", "(x)*"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"\xE4/=+", "%E4%2F%3D%2B"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoded, UrlEncode(c.plain.c_str())) << c.plain;
        EXPECT_EQ(c.plain, UrlDecode(c.encoded.c_str())) << c.encoded;
    }
}

TEST(UrlCoding, DecodesMalformedEscapesByLeadingHexDigits) {
    struct Case {
        const char* encoded;
        std::string plain;
    } cases[] = {
        {"%41", "A"},
        {"%4Gz", std::string("\x04z", 2)},
        {"a%G4b", "a"},      // gives the byte 0, which ends the result
        {"abc%", "abc"},
        {"ab%4", std::string("ab\x04", 3)},
        {"%00x", ""},
        {"%e4", "\xE4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.plain, UrlDecode(c.encoded)) << c.encoded;
}

TEST(LessNoCase, MapsOnlyAsciiLettersToUpperCase) {
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        int less;
    } cases[] = {
        {L"abc", L"ABD", 1},
        {L"ABC", L"abc", 0},
        {L"abc", L"ABC", 0},
        {L"ab", L"ABC", 1},
        {L"abc", L"ab", 0},
        {L"a", L"_", 1},        // "A" (0x41) orders before "_" (0x5F)
        {L"_", L"a", 0},
        {L"\x00C9", L"\x00E9", 1},  // É and é stay apart
        {L"\x00E9", L"\x00C9", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, LessNoCase(c.first, c.second))
            << qel_test::Utf8(c.first) << " vs " << qel_test::Utf8(c.second);
    std::set<std::wstring, NoCaseOrder> names{L"Adb.exe", L"ADB.EXE", L"adbwinapi.dll"};
    EXPECT_EQ(2u, names.size());
}

TEST(VersionText, ParsesPartsAfterDots) {
    struct Case {
        const wchar_t* text;
        unsigned long long value;
    } cases[] = {
        {L"4.1.1.815", 0x0004000100010000ULL | 815},
        {L"1.2", 0x0001000200010002ULL},  // a missing dot starts the search again
        {L"7", 0x0007000700070007ULL},
        {L"1.65537.0.0", 0x0001000100000000ULL},
        {L"x.2.3.4", 0x0000000200030004ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, ParseVersionText(c.text)) << qel_test::Utf8(c.text);
}

TEST(VersionText, ComparesAsNumbers) {
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        int result;
    } cases[] = {
        {L"4.1.1.815", L"4.1.1.0820", -1},
        {L"10.0.0.0", L"9.9.9.9", 1},
        {L"1.2", L"1.2.1.2", 0},
        {L"1.0", L"", -2},
        {nullptr, L"1.0", -2},
        {L"1.0", nullptr, -2},
        {L"", L"0.0.0.1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, CompareVersionText(c.first, c.second))
            << (c.first ? qel_test::Utf8(c.first) : "null") << " vs "
            << (c.second ? qel_test::Utf8(c.second) : "null");
}

TEST(VersionText, ReadsTheFixedFileVersionOfAFile) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // This test program carries the version 4.1.1.815.
    EXPECT_EQ(0x0004000100010000ULL | 815, GetFileVersionValue(self));
    EXPECT_EQ(std::wstring(L"4.1.1.815"), GetFileVersionText(self));

    qel_test::TempDir dir;
    ASSERT_TRUE(qel_test::WriteFileBytes(dir / L"plain.txt", "no version"));
    EXPECT_EQ(0ULL, GetFileVersionValue((dir / L"plain.txt").c_str()));
    EXPECT_EQ(std::wstring(L"0.0.0.0"), GetFileVersionText((dir / L"plain.txt").c_str()));
    EXPECT_EQ(0ULL, GetFileVersionValue(L""));
    EXPECT_EQ(0ULL, GetFileVersionValue(nullptr));
}
