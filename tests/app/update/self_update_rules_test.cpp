// The self-update's pure parts: the service's reply, plain and compressed,
// the version comparison as numbers, and the check of the downloaded setup.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "update/self_update_rules.h"
#include "support/test_files.h"

namespace {

// Hands over the length with the bytes, because a compressed reply may hold zero bytes and cannot
// be measured as a C string.
UpdateInfo Parse(const std::string& bytes) {
    return ParseUpdateReply(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Packs a text in zlib's own format. compressBound gives the largest size the result can have;
// compress2 then sets length to the bytes really written, and the string is cut to that.
std::string Compressed(const std::string& text) {
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    out.resize(length);
    return out;
}

// The second row, version "9", is there to be ignored. Size and digest are those of the three
// bytes "abc", the same that the setup check below writes to its file.
const char kReply[] =
    u8"{\"rows\":[{\"version\":\"4.10.0.0\",\"path\":\"http://127.0.0.1/files/setup.exe\","
    u8"\"note\":\"1. 修复已知问题\",\"size\":3,\"md5\":\"900150983CD24FB0D6963F7D28E17F72\"},{\"version\":\"9\"}]}";

TEST(ParseUpdateReply, ReadsTheFirstRowPlainOrCompressed) {
    for (const std::string& bytes : {std::string(kReply), Compressed(kReply)}) {
        const UpdateInfo info = Parse(bytes);
        // Parsing only fills in the announced fields; it does not decide whether the version is an
        // update, so the flag stays 0 even for 4.10.0.0.
        EXPECT_EQ(info.has_update, 0);
        EXPECT_EQ(info.version, L"4.10.0.0");
        EXPECT_EQ(info.path, L"http://127.0.0.1/files/setup.exe");
        EXPECT_EQ(info.note, L"1. 修复已知问题");
        EXPECT_EQ(info.size, 3u);
        EXPECT_EQ(info.md5, L"900150983CD24FB0D6963F7D28E17F72");
    }
}

TEST(ParseUpdateReply, UnusableRepliesLeaveFieldsEmpty) {
    // From no text at all to valid JSON of the wrong shape: rows empty or an object, an array at
    // the top, and a row whose fields have the wrong types. The size "3x" must give 0, not the 3
    // it starts with.
    const char* replies[] = {"", "not json", "{\"rows\":[]}", "{\"rows\":{}}", "[1]",
                             "{\"rows\":[{\"version\":4,\"path\":[],\"note\":null,\"size\":\"3x\",\"md5\":1}]}"};
    for (const char* reply : replies) {
        const UpdateInfo info = Parse(reply);
        EXPECT_TRUE(info.version.empty() && info.path.empty() && info.note.empty() && info.md5.empty()) << reply;
        EXPECT_EQ(info.size, 0u) << reply;
    }
    // A size sent as text counts when it is all digits.
    EXPECT_EQ(Parse("{\"rows\":[{\"size\":\"12345\"}]}").size, 12345u);
}

TEST(IsNewerVersion, ComparesPartsAsNumbers) {
    struct Case {
        const wchar_t* current;
        const wchar_t* offered;
        bool newer;
    } cases[] = {
        {L"4.9", L"4.10", true},           {L"4.10", L"4.9", false},
        {L"1.0.0.9", L"1.0.0.10", true},   {L"1.0.0.9", L"1.0.1.0", true},
        {L"1.0.0.9", L"1.0.0.9", false},   {L"1.0", L"1.0.0.1", true},
        {L"1.0.0.0", L"1.0", false},       {L"1.0.0.9", L"", false},
        {L"", L"2.0", false},              {L"1.0", L"2.0beta", false},
        {L"1.0", L"2..0", false},          {L"1.0", L"99999999999999999999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNewerVersion(c.current, c.offered), c.newer) << qel_test::Utf8(c.current) << " -> "
                                                                 << qel_test::Utf8(c.offered);
}

TEST(KeepSetupWhenAnnounced, RunsOnlyAnAnnouncedMatchElseDeletes) {
    struct Case {
        unsigned long long size;
        const wchar_t* md5;
        bool kept;
    } cases[] = {
        {3, L"900150983cd24fb0d6963f7d28e17f72", true},
        {3, L"900150983CD24FB0D6963F7D28E17F72", true},
        {4, L"900150983cd24fb0d6963f7d28e17f72", false},  // size differs
        {3, L"900150983cd24fb0d6963f7d28e17f73", false},  // tampered
        {0, L"900150983cd24fb0d6963f7d28e17f72", false},  // size not announced
        {3, L"", false},                                  // digest not announced
    };
    qel_test::TempDir dir;
    // A space and Chinese characters in the name, so the check has to open the file by its wide
    // path.
    const std::wstring setup = dir / L"更新 程序.exe";
    for (const Case& c : cases) {
        // Written anew for each case, since a refused case has deleted it.
        ASSERT_TRUE(qel_test::WriteFileBytes(setup, "abc"));
        UpdateInfo announced;
        announced.size = c.size;
        announced.md5 = c.md5;
        EXPECT_EQ(KeepSetupWhenAnnounced(setup, announced), c.kept) << c.size << " " << qel_test::Utf8(c.md5);
        EXPECT_EQ(qel_test::FileExists(setup), c.kept);
    }
    UpdateInfo announced;
    announced.size = 3;
    announced.md5 = L"900150983cd24fb0d6963f7d28e17f72";
    EXPECT_FALSE(KeepSetupWhenAnnounced(dir / L"missing.exe", announced));
}

// Speed texts, one query every 500 ms: nothing until two queries in a row
// saw bytes, then the average of the last four samples (those not yet
// taken count 0).
TEST(UpdateSpeedMeter, AveragesTheLastFourSamples) {
    // One meter takes all polls in order, as each sample is the difference to the poll before.
    // From 1500 to 2000 ms, 200000 bytes arrive: 400 B/ms, and a quarter of that is 100 B/ms,
    // shown as 100 KB/S. The first 100000 bytes make no sample, or this text would be 150 KB/S.
    UpdateSpeedMeter meter;
    const struct {
        unsigned long long received;
        unsigned tick;
        const wchar_t* text;
    } polls[] = {
        {0, 1000, L""},                     // nothing received yet
        {100000, 1500, L""},                // the first sample needs a previous one
        {300000, 2000, L"100 KB/S"},        // 400 B/ms, a quarter of it
        {700000, 2500, L"300 KB/S"},        // (800 + 400) / 4
        {1700000, 3000, L"800 KB/S"},       // (2000 + 800 + 400) / 4
        {5700000, 3500, L"2.80 MB/S"},      // (8000 + 2000 + 800 + 400) / 4
        {5700000, 3500, L""},               // no time passed: no new text
    };
    for (const auto& poll : polls) {
        SCOPED_TRACE(poll.received);
        EXPECT_EQ(meter.Sample(poll.received, poll.tick), poll.text);
    }
}

}  // namespace
