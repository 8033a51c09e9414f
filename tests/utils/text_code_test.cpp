// The system's text code and the exported URL-encoded builders.
#include "coding/text_code.h"

#include "QelUtils.h"

#include <gtest/gtest.h>

using namespace qel_internal;

namespace {

// Written independently of the library: nibble plus offset, two per byte.
std::string PairText(const std::string& plain) {
    std::string pairs;
    // The bytes must be unsigned: a negative char would keep its sign in the shift and give a
    // wrong high half. For 'a', 0x61, the pair is the high offset plus 6 and the low offset plus
    // 1.
    for (unsigned char b : plain) {
        pairs += static_cast<char>(QelTextCode::kHighNibbleOffset + (b >> 4));
        pairs += static_cast<char>(QelTextCode::kLowNibbleOffset + (b & 15));
    }
    return pairs;
}

std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap and never reach 256. The first
    // byte is zero, so the result must be handled by its length.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

}  // namespace

TEST(QelTextCode, ConstantsKeepEveryCodedCharacterInOneByteAndNonZero) {
    // The decoders take C strings, so a coded character of zero would end the text early. The
    // largest half is 15, hence the upper bound below.
    EXPECT_GT(QelTextCode::kHighNibbleOffset, 0);
    EXPECT_GT(QelTextCode::kLowNibbleOffset, 0);
    EXPECT_LE(QelTextCode::kHighNibbleOffset + 15, 255);
    EXPECT_LE(QelTextCode::kLowNibbleOffset + 15, 255);
}

TEST(QelTextCode, EncodesAKnownTextExactly) {
    // {"appname":"游戏","ver":1} in UTF-8, as a statistics body carries it.
    const std::string plain = "{\"appname\":\"\xE6\xB8\xB8\xE6\x88\x8F\",\"ver\":1}";
    const std::string base64 =
        "aExjQ2dCaEFoQWdPZ0JnTmdGY0NkS2NDb0dsSWxJb0dpSWlQY0NjTWNDaEdnRmhDY0NkS2RCaE4=";
    EXPECT_EQ(base64, QelTextEncode(plain, 0));
    // 28 plain bytes give 56 coded ones, which leave two over after groups of three, so the Base64
    // ends in a single equals sign. The URL layer turns just that one into %3D.
    EXPECT_EQ(base64.substr(0, base64.size() - 1) + "%3D", QelTextEncode(plain, 1));
    EXPECT_EQ("", QelTextEncode("", 1));
}

TEST(QelTextCode, RoundTripsEveryByteValueAtOddAndEvenLengths) {
    const std::string all = AllByteValues();
    // Lengths 1, 2 and 3 code to 2, 4 and 6 bytes, which covers all three ways Base64 can end. The
    // tail is taken, so length 1 tests byte 255, and only length 256 includes the zero byte.
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(255), size_t(256)}) {
        const std::string plain = all.substr(all.size() - length);
        std::string back = "unchanged";
        // The length passed is 1 although the text is longer, and still all of it is decoded: the
        // number does not limit what is read.
        ASSERT_EQ(1, QelTextDecode(QelTextEncode(plain, 0).c_str(), 1, back)) << length;
        EXPECT_EQ(plain, back) << length;
    }
    for (int b = 0; b < 256; ++b) {
        std::string back;
        const std::string plain(1, static_cast<char>(b));
        ASSERT_EQ(1, QelTextDecode(QelTextEncode(plain, 0).c_str(), 1, back)) << b;
        EXPECT_EQ(plain, back) << b;
    }
}

TEST(QelTextCode, UrlLayerHidesBase64Punctuation) {
    const std::string all = AllByteValues();
    // Slices of 20 taken every 17 bytes overlap by three, so every value is covered. The last one
    // starts at 255 and holds a single byte.
    for (size_t start = 0; start < all.size(); start += 17) {
        const std::string plain = all.substr(start, 20);
        const std::string base64 = QelTextEncode(plain, 0);
        const std::string form = QelTextEncode(plain, 1);
        EXPECT_EQ(std::string::npos, form.find_first_of("+/=")) << form;
        size_t punctuation = 0;
        for (char c : base64) punctuation += (c == '+' || c == '/' || c == '=');
        // Each punctuation character grows from one to three, such as + to %2B. Equal sizes
        // therefore also mean that nothing else was escaped.
        EXPECT_EQ(base64.size() + 2 * punctuation, form.size()) << form;
    }
}

TEST(QelTextCode, DecodeFailuresLeaveThePlainTextAlone) {
    // One string goes through all the failing calls, so the check at the end covers each of them.
    std::string plain = "unchanged";
    EXPECT_EQ(0, QelTextDecode("YUE=", 0, plain));        // length 0, whatever the text
    EXPECT_EQ(0, QelTextDecode("YQ==", 4, plain));        // Base64 of a single byte
    EXPECT_EQ(0, QelTextDecode("", 1, plain));
    EXPECT_EQ(0, QelTextDecodePairs("a", 1, plain));      // an odd last character is dropped
    EXPECT_EQ(0, QelTextDecodePairs("aA", 0, plain));
    EXPECT_EQ("unchanged", plain);
}

TEST(QelTextCode, PairsAloneDecodeWithoutTheBase64Layer) {
    const std::string text = "PK\x03\x04 save";
    const std::string pairs = PairText(text);
    std::string plain;
    ASSERT_EQ(1, QelTextDecodePairs(pairs.c_str(), static_cast<int>(pairs.size()), plain));
    EXPECT_EQ(text, plain);
    // An odd character at the end is dropped when whole pairs come before it, and a length of 1
    // again does not shorten the text.
    ASSERT_EQ(1, QelTextDecodePairs((pairs + "x").c_str(), 1, plain));
    EXPECT_EQ(text, plain);
    std::string viaBase64;
    // The result is not checked, because the pairs may or may not pass as Base64. What counts is
    // that this route does not give the plain text back.
    QelTextDecode(pairs.c_str(), static_cast<int>(pairs.size()), viaBase64);
    EXPECT_NE(text, viaBase64);
}

TEST(QelTextCode, AppUpdateTextAlwaysGivesOne) {
    EXPECT_EQ(1, QelUtilsAppUpdate::ParseQelAppUpdateInfo(L""));
    EXPECT_EQ(1, QelUtilsAppUpdate::ParseQelAppUpdateInfo(L"YUE="));
    // Text that was never coded gives 1 too, so the result doesn't tell whether anything could be
    // read.
    EXPECT_EQ(1, QelUtilsAppUpdate::ParseQelAppUpdateInfo(L"not coded at all 中文"));
}

TEST(UrlEncodeBuilders, CopyTheEncodedTextIntoALibraryBuffer) {
    // The list needs both builders to have exactly the same signature.
    for (auto build : {&QelUtilsBase::BuildQelURLEncodeString,
                       &QelUtilsBase::BuildQelURLEncodeStringApkUpdate}) {
        char* out = nullptr;
        ASSERT_EQ(1, build("a b", &out));
        ASSERT_NE(nullptr, out);
        EXPECT_STREQ("a+b", out);
        // Both builders share the release function of the statistics bodies, so the caller owns
        // the buffer and must hand it back there.
        QelUtilsStats::ReleaseQelStatsBuffer(out);

        // Points at a local variable and must never be released. It shows that empty and null
        // input leave the caller's pointer alone.
        char sentinel = 'x';
        out = &sentinel;
        EXPECT_EQ(0, build("", &out));
        EXPECT_EQ(0, build(nullptr, &out));
        EXPECT_EQ(&sentinel, out);
        EXPECT_EQ(0, build("abc", nullptr));
    }
}
