// The main program's helper class and MD5 against exact outputs: code-page
// conversions, Base64, URL coding, the pair step, numbers, paths, sizes,
// process kill, vendor ids and the inflation of web replies.
#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "helper/MD5Checksum.h"

#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qel_test;

namespace {

// Shared by the cases of this file, except the thread case, which builds a helper in each thread.
CCommonHelper helper;

// Takes over the text and frees it with delete[], so it must get only texts allocated with new[].
// A null pointer becomes "(null)", which keeps it apart from an empty result.
std::string Owned(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("(null)");
}

TEST(HelperCodes, Base64Decode) {
    // Decoding ends at the first character outside the alphabet, so a line break cuts off the
    // second "TWFu". Padding may be missing: "TQ" holds 12 bits, enough for one byte, while "T"
    // holds 6 and gives none. "TW Fu" stops at the blank with 12 bits and gives "M".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"TWFu", "Man"}, {"TWE=", "Ma"},       {"TQ==", "M"}, {"TQ", "M"},
                 {"T", ""},       {"TWFu\nTWFu", "Man"}, {"", ""},      {"TW Fu", "M"}};
    for (const auto& c : cases) EXPECT_EQ(c.out, helper.Base64Decode(c.in)) << c.in;
    std::wstring out = L"kept";
    EXPECT_EQ(L"Man", helper.Base64DecodeW(L"TWFu", out));
}

TEST(HelperCodes, UrlDecodeAndEncode) {
    EXPECT_EQ("a bAc", Owned(helper.UrlDecodeAlloc("a+b%41c")));
    // One hex digit is enough for a byte, and the character in the second digit's place is used
    // up: "%4g" becomes 4 and only the z follows.
    EXPECT_EQ("\x04z", Owned(helper.UrlDecodeAlloc("%4gz")));
    // Without a hex digit behind the percent sign, the text a caller sees ends there.
    EXPECT_EQ("x", Owned(helper.UrlDecodeAlloc("x%zzy")));
    EXPECT_EQ("ab", Owned(helper.UrlDecodeAlloc("ab%")));
    std::wstring out;
    // The wide form drops everything from the question mark on.
    EXPECT_EQ(L"ab", helper.UrlDecodeW(L"ab?cd", out));
    EXPECT_EQ(L"中", helper.UrlDecodeW(L"%E4%B8%AD", out));
    // Blank, ampersand and equals sign pass unchanged; the Chinese character becomes its three
    // UTF-8 bytes. A value holding such separators is therefore not protected by this call.
    EXPECT_EQ("a b&c=%E4%B8%AD", Owned(helper.UrlEncode(L"a b&c=中")));
}

TEST(HelperCodes, CodePageConversions) {
    EXPECT_EQ("\xD6\xD0\xCE\xC4", helper.WideToMulti(L"中文"));
    // The Thai letter has no place in code page 936 and becomes a question mark.
    EXPECT_EQ("a?b", helper.WideToMulti(L"a\u0E01b"));
    EXPECT_EQ(L"中文", helper.MultiToWide("\xD6\xD0\xCE\xC4"));
    // 0x81 opens a two-byte character that 0x20 cannot complete, and the result is empty.
    EXPECT_EQ(L"", helper.MultiToWide("\x81\x20"));
    // The ANSI code page of the tests is 936.
    EXPECT_EQ("\xD6\xD0\xCE\xC4", helper.Utf8ToAnsi("中文", 6));
    EXPECT_EQ("", helper.Utf8ToAnsi("", 0));
    EXPECT_EQ(L"中文", helper.AnsiToWide("\xD6\xD0\xCE\xC4"));
    std::wstring wide;
    helper.Utf8ToWString("中文", wide);
    EXPECT_EQ(L"中文", wide);
    std::unique_ptr<wchar_t[]> fromUtf8(helper.Utf8ToWideAlloc("中"));
    EXPECT_STREQ(L"中", fromUtf8.get());
    EXPECT_EQ("中", Owned(helper.WideToUtf8Alloc(L"中")));
    // The text is cut at the question mark here too.
    EXPECT_EQ("ab", Owned(helper.WideToAnsiOemAlloc(L"ab?c")));
    wchar_t* fromC = helper.StringToWideAlloc("http://x/y");
    EXPECT_STREQ(L"http://x/y", fromC);
    // This text is released with free, unlike the other allocating conversions, whose results go
    // to delete[]; mixing the two would be undefined.
    free(fromC);
}

// Eight threads convert back and forth at once, so state shared behind separate helpers would show
// as a count below 2000.
TEST(HelperCodes, ConversionsOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &good] {
            CCommonHelper own;
            // A round trip that matches adds 1. Each thread writes only its own element, and the
            // vector keeps its size, so no lock is needed.
            for (int i = 0; i < 2000; ++i)
                good[t] += own.MultiToWide(own.WideToMulti(L"中文游戏助手")) == L"中文游戏助手";
        });
    for (auto& t : threads) t.join();
    for (int g : good) EXPECT_EQ(2000, g);
}

TEST(HelperCodes, PairStepAndReplace) {
    std::string out;
    EXPECT_EQ("A\xFF", helper.Descramble("eBpP", out));
    // Two characters make one byte and a last one without a partner is dropped: five give two
    // bytes, one gives none.
    EXPECT_EQ(2u, helper.Descramble("eBeBe", out).size());
    EXPECT_TRUE(helper.Descramble("e", out).empty());
    std::string text = "a\nb\n";
    EXPECT_EQ("ab", helper.ReplaceAll(text, "\n", ""));
    text = "aXa";
    // The replacement contains the text searched for, so the search has to go on behind what was
    // inserted; starting over would never end.
    EXPECT_EQ("aaXaa", helper.ReplaceAll(text, "a", "aa"));
    text = "same";
    // An empty search text leaves the input alone.
    EXPECT_EQ("same", helper.ReplaceAll(text, "", "x"));
}

TEST(HelperCodes, Numbers) {
    EXPECT_EQ("-5", helper.IntToString(-5));
    // The largest 32-bit value; printed as signed it would read -1.
    EXPECT_EQ("4294967295", helper.ULongToString(4294967295ul));
    // Reading stops at the first character that is no digit. Leading blanks and a sign are
    // accepted, and a text that starts with no number gives 0.
    EXPECT_EQ(12, helper.StringToInt("12ab"));
    EXPECT_EQ(-7, helper.StringToInt("  -7"));
    EXPECT_EQ(0, helper.StringToInt("x1"));
    EXPECT_EQ(-9876543210LL, helper.StringToInt64(" -9876543210x"));
}

TEST(HelperFiles, PathPieces) {
    // The names are cut at the last backslash, so a bare "game.apk" has neither name, while title
    // and extension are still found. Without a dot in the last part, the name without extension is
    // empty but the title is the whole part. Only the last dot splits: "x.tar.gz" gives "x.tar"
    // and "gz".
    const struct {
        const wchar_t* path;
        const wchar_t *nameWithExt, *name, *title, *ext;
    } cases[] = {
        {L"C:\\dl\\game.apk", L"game.apk", L"game", L"game", L"apk"},
        {L"game.apk", L"", L"", L"game", L"apk"},
        {L"C:\\dl\\noext", L"noext", L"", L"noext", L""},
        {L"C:\\a.b\\file", L"file", L"", L"file", L"b\\file"},
        {L"C:\\dir\\x.tar.gz", L"x.tar.gz", L"x.tar", L"x.tar", L"gz"},
        {L"C:\\dir\\.hidden", L".hidden", L"", L"", L"hidden"},
    };
    for (const auto& c : cases) {
        // Names the path in a failure, since all rows share the four checks below.
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(c.nameWithExt, helper.GetFileName(c.path, true));
        EXPECT_EQ(c.name, helper.GetFileName(c.path, false));
        EXPECT_EQ(c.title, helper.GetFileTitle(c.path));
        EXPECT_EQ(c.ext, helper.GetFileExt(c.path));
    }
}

TEST(HelperFiles, SizesAndFiles) {
    // 1536 / 1024 is 1.5. The unit changes at 1024, so 1023 is still shown in bytes.
    EXPECT_EQ("1.50K", helper.FormatSize(1536));
    EXPECT_EQ("1023.00B", helper.FormatSize(1023));
    EXPECT_EQ("3.00G", helper.FormatSize(3.0 * 1073741824.0));
    EXPECT_EQ("2.00M", helper.FormatSize(2097152));
    TempDir dir;
    // A missing file reads as size zero, just as an empty one would; FileExists is what tells them
    // apart.
    EXPECT_EQ("0.00B", helper.GetFileSizeText((dir / L"missing").c_str()));
    EXPECT_EQ(0u, helper.GetFileSize((dir / L"missing").c_str()));
    EXPECT_EQ(0, helper.FileExists((dir / L"missing").c_str()));
    EXPECT_EQ(0, helper.FileExists((dir / L"no\\such\\file").c_str()));
    ASSERT_TRUE(WriteFileBytes(dir / L"one.bin", std::string(1048576, 'x')));
    EXPECT_EQ("1.00M", helper.GetFileSizeText((dir / L"one.bin").c_str()));
    EXPECT_EQ(1048576u, helper.GetFileSize((dir / L"one.bin").c_str()));
    // The free function must agree with the helper's method on both the present and the missing
    // file.
    EXPECT_EQ(1048576u, GetFileSizeByFind((dir / L"one.bin").c_str()));
    EXPECT_EQ(0u, GetFileSizeByFind((dir / L"missing").c_str()));
    EXPECT_EQ(1, helper.FileExists((dir / L"one.bin").c_str()));
}

TEST(HelperFiles, ProgramFolderAndAdbPath) {
    const std::wstring folder = helper.GetAppDir();
    // The folder comes without a closing backslash, so callers add their own.
    EXPECT_EQ(BesideTest(L"x"), folder + L"\\x");
    // The build puts the adb double in bin\drv.
    EXPECT_EQ(folder + L"\\drv\\qel_adb.exe", helper.GetAdbPath());
}

TEST(HelperFiles, DevicePathToDrivePath) {
    wchar_t device[MAX_PATH] = L"";
    // The device name behind C: differs between machines, so the case asks Windows for it. An
    // unknown volume and a null path both give an empty text.
    ASSERT_NE(0u, QueryDosDeviceW(L"C:", device, MAX_PATH));
    EXPECT_EQ(L"C:\\x\\y", helper.DevicePathToDrivePath((std::wstring(device) + L"\\x\\y").c_str()));
    EXPECT_EQ(L"", helper.DevicePathToDrivePath(L"\\Device\\NoSuchVolume9\\x"));
    EXPECT_EQ(L"", helper.DevicePathToDrivePath(nullptr));
}

TEST(HelperFiles, TimeAndDateTexts) {
    // The date is in UTC, and month and day carry no leading zero: March reads 3, not 03.
    SYSTEMTIME now;
    GetSystemTime(&now);
    const std::wstring date = helper.GetDateText();
    EXPECT_EQ(std::to_wstring(now.wYear) + L"-" + std::to_wstring(now.wMonth) + L"-" + std::to_wstring(now.wDay),
              date);
    const long long seconds = std::stoll(helper.GetTimeText());
    // The clock may move on between the two readings, hence the two seconds of room.
    EXPECT_LE(std::llabs(seconds - static_cast<long long>(time(nullptr))), 2);
}

TEST(HelperProcesses, KillEndsEveryProcessOfTheNameWhateverItsCase) {
    // The copy's name is in capitals while the kill asks in small letters, and two processes run
    // so that ending just the first one found would fail.
    const std::wstring copy = BesideTest(L"QEL_ADB.EXE");
    ASSERT_TRUE(CopyFileTo(BesideTest(L"utils_probe.exe"), copy));
    ChildProcess first, second;
    ASSERT_TRUE(first.Start(L"\"" + copy + L"\""));
    ASSERT_TRUE(second.Start(L"\"" + copy + L"\""));
    helper.KillProcessByName(L"qel_adb.exe");
    EXPECT_EQ(0, first.Wait(10000));
    EXPECT_EQ(0, second.Wait(10000));
    // Windows does not delete the file of a running program, so this comes after both waits.
    DeleteFileW(copy.c_str());
}

TEST(HelperDevices, PhoneVendorIds) {
    // Case does not matter and the product id may be empty, but the vendor id is not trimmed: a
    // trailing blank makes it unknown.
    EXPECT_EQ(1, helper.IsPhoneVendorId(L"18D1", L"4ee2"));
    EXPECT_EQ(1, helper.IsPhoneVendorId(L"19d2", L""));
    EXPECT_EQ(1, helper.IsPhoneVendorId(L"2006", L""));
    EXPECT_EQ(0, helper.IsPhoneVendorId(L"8087", L""));
    EXPECT_EQ(0, helper.IsPhoneVendorId(L"18d1 ", L""));
}

// The window bits choose the wrapping: 15 writes a zlib stream, and 31, which is 15 + 16, a gzip
// one.
std::string Compress(const std::string& plain, int windowBits) {
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate call with Z_FINISH write the whole stream; the
    // unused rest is cut off by total_out.
    std::string out(deflateBound(&s, plain.size()) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Reads the result as C text up to its first zero byte, so it suits text replies only. Null, the
// sign of failure, becomes "(null)".
std::string Inflated(const std::string& packed) {
    std::unique_ptr<unsigned char[]> out(
        GzipUncompress(reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size())));
    return out ? std::string(reinterpret_cast<char*>(out.get())) : std::string("(null)");
}

TEST(HelperArchives, GunzipOfWebReplies) {
    std::string reply;
    for (int i = 0; reply.size() < 40000; ++i) reply += "{\"row\":" + std::to_string(i % 97) + "}";
    reply.resize(40000);
    const std::string gzip = Compress(reply, 31), zlib = Compress(reply, 15);
    // Makes sure the reply grows more than fivefold when inflated, from under 8000 bytes to 40000.
    ASSERT_LT(gzip.size(), 8000u);
    // Output stops at 32000 bytes: of the 40000 packed, the last 8000 are missing and the call
    // still succeeds.
    EXPECT_EQ(reply.substr(0, 32000), Inflated(gzip));
    EXPECT_EQ(reply.substr(0, 32000), Inflated(zlib));
    EXPECT_EQ("short", Inflated(Compress("short", 31)));
    EXPECT_EQ("(null)", Inflated("neither zlib nor gzip"));
    // A reply cut short ends before its stream: nothing behind the input is
    // inflated.
    const std::string small = Compress("a complete reply of some length", 31);
    // A gzip stream ends with 8 bytes of checksum and length, so cutting 12 also takes the last 4
    // bytes of the compressed data.
    EXPECT_EQ("(null)", Inflated(small.substr(0, small.size() - 12)));
}

TEST(HelperArchives, PackageIconEntryIsExtracted) {
    // A zip with one stored entry, written by hand.
    const std::string name = "res/drawable/Icon.png", data = "PNGDATA";
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Zip numbers are stored low byte first. The braces build a string of exactly two characters
    // even when both are zero.
    auto u16 = [](unsigned v) { return std::string{char(v & 255), char(v >> 8)}; };
    auto u32 = [&](uLong v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    // Method 0 means stored, so packed and plain size are both the data's 7 bytes.
    const std::string local = u32(0x04034b50) + u16(10) + u16(0) + u16(0) + u16(0) + u16(0) + u32(crc) +
                              u32(data.size()) + u32(data.size()) + u16(name.size()) + u16(0) + name + data;
    // The last number before the name is the offset of the local record, 0 because that record
    // opens the file.
    const std::string central = u32(0x02014b50) + u16(20) + u16(10) + u16(0) + u16(0) + u16(0) + u16(0) + u32(crc) +
                                u32(data.size()) + u32(data.size()) + u16(name.size()) + u16(0) + u16(0) + u16(0) +
                                u16(0) + u32(0) + u32(0) + name;
    // The directory's offset is the local record's length, so the three parts must be written in
    // the order local, central, end.
    const std::string end = u32(0x06054b50) + u16(0) + u16(0) + u16(1) + u16(1) + u32(central.size()) +
                            u32(local.size()) + u16(0);
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"游戏.apk", local + central + end));
    // The extraction takes package and icon from this global record, so both must be set before
    // the call; only the target is passed.
    g_CurPackage.packagePath = (dir / L"游戏.apk").c_str();
    // Differs from the entry's name in case alone and must still find it.
    g_CurPackage.icon = L"RES/drawable/icon.PNG";
    helper.ExtractPackageIcon(helper.WideToMulti(dir / L"图标.png"));
    EXPECT_EQ(data, ReadFileBytes(dir / L"图标.png"));
    g_CurPackage.icon = L"res/none.png";
    helper.ExtractPackageIcon(helper.WideToMulti(dir / L"none.png"));
    // An icon missing from the package leaves no file behind.
    EXPECT_FALSE(FileExists(dir / L"none.png"));
}

TEST(Md5, TextsAndFiles) {
    // The lengths lie around MD5's 64-byte block. 55 bytes are the most that fit one block with
    // the padding byte and the 8 length bytes, 55 + 1 + 8 = 64; 56 needs a second block, and 64
    // fills the first exactly.
    const struct {
        size_t length;
        const wchar_t* digest;
    } lengths[] = {{0, L"d41d8cd98f00b204e9800998ecf8427e"},  {55, L"ef1772b6dff9a122358552954ad0df65"},
                   {56, L"3b0c8ac703f828b04c6c197006d17218"}, {63, L"b06521f39153d618550606be297466d5"},
                   {64, L"014842d480b571495a4a0363793f7367"}, {65, L"c743a45e0d2e6a95cb859adae0248435"}};
    for (const auto& c : lengths)
        EXPECT_STREQ(c.digest, CMD5Checksum::GetMD5(CString(std::wstring(c.length, L'a').c_str()))) << c.length;
    EXPECT_STREQ(L"900150983cd24fb0d6963f7d28e17f72", CMD5Checksum::GetMD5(CString(L"abc")));
    // Taken in the ANSI code page (936 here).
    EXPECT_STREQ(L"bcce109775e8e1972e9f5fcda3e12895", CMD5Checksum::GetMD5(CString(L"中文")));

    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"digits.txt", "0123456789"));
    CFile file((dir / L"digits.txt").c_str(), CFile::modeRead);
    file.Seek(3, CFile::begin);
    EXPECT_STREQ(L"b2130cc690a15a0ed214904cfa7460d0", CMD5Checksum::GetMD5(file));
    // The call leaves the file at its end, so a caller who reads on has to seek first.
    EXPECT_EQ(10u, file.GetPosition());
}

}  // namespace
