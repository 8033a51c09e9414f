// Exported checksums, file sizes and the texts of sizes, speeds, times and
// download states.
#include "QelUtils.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

using namespace qel_test;

namespace {

std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 255);
    return bytes;
}

}  // namespace

TEST(FileMD5, DigestsFilesAsLowerCaseHex) {
    TempDir dir;
    struct Case {
        std::string content;
        const wchar_t* digest;
    } cases[] = {
        {"", L"d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", L"900150983cd24fb0d6963f7d28e17f72"},
        {Pattern(1000, 3), L"10046f077f2082ac19676b8079f1cb1a"},  // two 512-byte blocks
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir / L"f.bin", c.content));
        wchar_t digest[33];
        EXPECT_EQ(digest, QelUtilsBase::GetFileMD5((dir / L"f.bin").c_str(), digest));
        EXPECT_EQ(std::wstring(c.digest), digest);
    }
}

TEST(FileMD5, UnreadableFileLeavesTheBufferAsItWas) {
    TempDir dir;
    wchar_t digest[33] = L"caller's text";
    EXPECT_EQ(digest, QelUtilsBase::GetFileMD5((dir / L"missing.bin").c_str(), digest));
    EXPECT_EQ(std::wstring(L"caller's text"), digest);
}

TEST(FileCrc, WholeFileAndFirstAndLastBlocks) {
    TempDir dir;
    const std::wstring path = dir / L"f.bin";
    ASSERT_TRUE(WriteFileBytes(path, "123456789"));
    EXPECT_EQ(0xCBF43926u, QelUtilsBase::CalcFileCrc(path.c_str()));
    EXPECT_EQ(0xCBF43926u, QelUtilsBase::CalcFileCrcFast(path.c_str()));

    const std::string block = Pattern(4096, 1);
    ASSERT_TRUE(WriteFileBytes(path, block));
    ASSERT_TRUE(WriteFileBytes(dir / L"twice.bin", block + block));
    EXPECT_EQ(QelUtilsBase::CalcFileCrc((dir / L"twice.bin").c_str()),
              QelUtilsBase::CalcFileCrcFast(path.c_str()));

    std::string big = Pattern(10000, 5);
    ASSERT_TRUE(WriteFileBytes(path, big));
    unsigned int fast = QelUtilsBase::CalcFileCrcFast(path.c_str());
    EXPECT_NE(fast, QelUtilsBase::CalcFileCrc(path.c_str()));
    for (size_t i = 4096; i < 5904; ++i) big[i] = 'x';
    ASSERT_TRUE(WriteFileBytes(path, big));
    EXPECT_EQ(fast, QelUtilsBase::CalcFileCrcFast(path.c_str()));
    ASSERT_TRUE(WriteFileBytes(dir / L"ends.bin", big.substr(0, 4096) + big.substr(10000 - 4096)));
    EXPECT_EQ(QelUtilsBase::CalcFileCrc((dir / L"ends.bin").c_str()), fast);
}

TEST(FileCrc, EmptyMissingAndNullGiveZero) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"empty.bin", ""));
    for (auto crc : {&QelUtilsBase::CalcFileCrc, &QelUtilsBase::CalcFileCrcFast}) {
        EXPECT_EQ(0u, crc((dir / L"empty.bin").c_str()));
        EXPECT_EQ(0u, crc((dir / L"missing.bin").c_str()));
        EXPECT_EQ(0u, crc(L""));
        EXPECT_EQ(0u, crc(nullptr));
    }
}

TEST(FileSize, SizeOfFilesAndZeroOnFailure) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"f.bin", Pattern(5000, 0)));
    EXPECT_EQ(5000ULL, QelUtilsBase::CalcFileSize((dir / L"f.bin").c_str()));
    EXPECT_EQ(0ULL, QelUtilsBase::CalcFileSize((dir / L"missing.bin").c_str()));
    EXPECT_EQ(0ULL, QelUtilsBase::CalcFileSize((dir / L"f.bi?").c_str()));
    EXPECT_EQ(0ULL, QelUtilsBase::CalcFileSize((dir / L"*").c_str()));
}

TEST(SizeTexts, DecimalThresholdsKeepThreeDigits) {
    struct Case {
        unsigned long long bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 B"},
        {999, L"999 B"},
        {1000, L"0.98 KB"},
        {1023999, L"1000.00 KB"},
        {1024000, L"0.98 MB"},
        {1048575999, L"1000.00 MB"},
        {1048576000, L"0.98 GB"},
        {5ULL << 40, L"5120.00 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), QelUtilsBase::FileSize2Str(c.bytes)) << c.bytes;
    const wchar_t* first = QelUtilsBase::FileSize2Str(1);
    QelUtilsBase::FileSize2Str(2);
    EXPECT_EQ(std::wstring(L"2 B"), first);  // one buffer, overwritten by the next call
}

TEST(SizeTexts, PowersOfTwoThresholds) {
    struct Case {
        unsigned long long bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 B"},
        {1023, L"1023 B"},
        {1024, L"1.00 KB"},
        {(1ULL << 20) - 1, L"1024.00 KB"},
        {1ULL << 20, L"1.00 MB"},
        {3ULL << 29, L"1.50 GB"},
        {1ULL << 40, L"1.00 TB"},
        {1ULL << 50, L"1024.00 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), QelUtilsBase::FileSize2String(c.bytes)) << c.bytes;
}

TEST(SpeedTexts, UnitsByThreshold) {
    struct Case {
        float speed;
        const wchar_t* text;
    } cases[] = {
        {0.0f, L"0 B/s"},
        {1023.4f, L"1023 B/s"},
        {1024.0f, L"1.00 KB/s"},
        {1048575.0f, L"1024.00 KB/s"},
        {1048576.0f, L"1.00 MB/s"},
        {2621440.0f, L"2.50 MB/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), QelUtilsBase::Speed2String(c.speed)) << c.speed;
}

TEST(TimeTexts, NonZeroPartsWithoutSeparators) {
    struct Case {
        unsigned long seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L""},
        {59, L"59秒"},
        {60, L"1分"},
        {3661, L"1时1分1秒"},
        {86400, L"1天"},
        {90061, L"1天1时1分1秒"},
        {172800 + 59, L"2天59秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.text), QelUtilsBase::Time2String(c.seconds)) << c.seconds;
}

TEST(StateTexts, EveryDownloadState) {
    using namespace QelDownloadSpace;
    struct Case {
        int state;
        const wchar_t* text;
    } cases[] = {
        {0, L"准备下载"}, {2, L"正在下载"}, {3, L"等待下载"},
        {10, L"暂停"}, {11, L"下载成功"}, {12, L"下载失败"},
        {50, L"任务已存在"}, {51, L"安装成功"}, {52, L"安装失败"},
        {1, L""}, {13, L""}, {-1, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.text),
                  QelUtilsBase::DownState2String(static_cast<_QelDownloadStatus>(c.state)))
            << c.state;
}

TEST(ChineseCodePage, ConvertsUpToTheFirstCharacterWithoutAForm) {
    struct Case {
        const wchar_t* wide;
        std::string narrow;
    } cases[] = {
        {L"", ""},
        {L"游戏 apk", "\xD3\xCE\xCF\xB7 apk"},
        {L"ab\x0E01" L"cd", "ab"},
        {L"a?b", "a?b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.narrow, QelUtilsBase::ws2s(c.wide)) << Utf8(c.wide);
        EXPECT_EQ(c.narrow, QelUtilsGpk::wstrTostr(c.wide)) << Utf8(c.wide);
    }
}
