// The save services against the web stand-in: one upload as the service
// receives it, byte for byte; the share and its reply codes; the user's save
// list with its stored reply, its outages and its oversized and broken
// replies.
#include "helper/CommonHelper.h"
#include "netsaves/GsvInfoFromNet.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <string>

using qel_test::StandInRequest;
using qel_test::TempDir;
using qel_test::WebStandIn;

namespace {

const char kUploadPath[] = "/api/qel_sf_upload_2.php";
const char kSharePath[] = "/api/qelsfv2/qel_sf_share.php";
const char kListPath[] = "/api/qelsfv2/qel_sf_myupload.php";

// One plain form field. Its first line is the boundary of the Content-Type header with two more
// dashes in front, as multipart bodies require.
std::string Field(const std::string& name, const std::string& value) {
    return "-----------------------------ui49m940b945e1\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

// Stops after the blank line, unlike Field: the caller adds the file's bytes and the line end that
// closes the part.
std::string FileHeader(const std::string& name, const std::string& fileName) {
    return "-----------------------------ui49m940b945e1\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

// The bytes run 3, 10, 17 and so on. As 7 is odd, each 256 bytes hold every byte value once, with
// the first zero at index 219. A copy that stopped at a zero or changed line ends would not match.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// Gives each test a folder with an archive and an icon, and a filled record that UploadSave
// accepts. A test changes the one field or fault it is about and leaves the rest as it stands.
class SaveServices : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running()) << "the test needs the WEB option";
        SetEnvironmentVariableW(L"QEL_WEB_HOST", WebStandIn::Host().c_str());
        // Clears the log and the faults, so that the request counts below start from zero.
        ASSERT_TRUE(WebStandIn::Reset());
        archive = folder / L"1700000000.gsv";
        icon = folder / L"com.tobrelin.standin.xingji.png";
        ASSERT_TRUE(qel_test::WriteFileBytes(archive, Pattern(2048)));
        // The bytes above 0x7F and the mixed line ends would not survive being treated as text.
        ASSERT_TRUE(qel_test::WriteFileBytes(icon, "\x89PNG\r\n\x1a\nicon bytes"));
        save.userId = L"10001";
        save.author = L"测试玩家";
        save.packageName = L"com.tobrelin.standin.xingji";
        save.versionName = L"1.2";
        save.versionCode = L"3";
        save.appName = L"星际跑酷";
        save.title = L"通关存档";
        save.description = L"好存档";
        save.size = L"2048";
        // Both digests have to reach the body exactly as they are given here; ExpectedBody repeats
        // them.
        save.md5 = L"0123456789abcdef0123456789abcdef";
        save.uploadDigest = L"a5239aa036ea6527b7edde21ee708e39";
        save.archivePath = archive.c_str();
        save.iconPath = icon.c_str();
    }

    // Spells out the whole body in its fixed order: the text fields, the archive, the icon, and
    // the closing Submit field. authorEmail is sent although the record leaves it unset. The last
    // delimiter ends in two dashes without a line end. Only the icon's bytes vary, for the test
    // without an icon.
    std::string ExpectedBody(const std::string& iconBytes) const {
        return Field("userid", "10001") + Field("authorEmail", "") + Field("author", "测试玩家") +
               Field("packageName", "com.tobrelin.standin.xingji") + Field("versionName", "1.2") +
               Field("versionCode", "3") + Field("appName", "星际跑酷") + Field("title", "通关存档") +
               Field("descrption", "好存档") + Field("size", "2048") +
               Field("md5", "0123456789abcdef0123456789abcdef") +
               Field("secret_key", "a5239aa036ea6527b7edde21ee708e39") + FileHeader("files", "1700000000.gsv") +
               Pattern(2048) + "\r\n" + FileHeader("iconFiles", "com.tobrelin.standin.xingji.png") + iconBytes +
               "\r\n-----------------------------ui49m940b945e1\r\nContent-Disposition: form-data; "
               "name=\"Submit\"\r\n\r\nsubmit\r\n-----------------------------ui49m940b945e1--";
    }

    TempDir folder;
    std::wstring archive, icon;
    _tagGsvInfoFromNet save;
    CCommonHelper helper;
};

TEST_F(SaveServices, UploadSendsTheMultipartBodyByteForByte) {
    const int id = helper.UploadSave(save);
    // UploadSave gives the service's id, or 0 for any failure. Nothing below would make sense
    // without an id, hence the ASSERT.
    ASSERT_GT(id, 0);
    const auto requests = WebStandIn::RequestsTo(kUploadPath);
    ASSERT_EQ(1u, requests.size());
    const StandInRequest& request = requests[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("multipart/form-data; boundary=---------------------------ui49m940b945e1",
              request.Header("Content-Type"));
    EXPECT_EQ("*/*", request.Header("Accept"));
    EXPECT_EQ("zh-cn", request.Header("Accept-Language"));
    EXPECT_EQ("no-cache", request.Header("Cache-Control"));
    const std::string expected = ExpectedBody("\x89PNG\r\n\x1a\nicon bytes");
    EXPECT_EQ(expected, request.body);
    // The header counts bytes, so the length of the encoded body is expected here and not a number
    // of characters.
    EXPECT_EQ(std::to_string(expected.size()), request.Header("Content-Length"));
    // The archive arrived whole: the service serves it back.
    const auto served = WebStandIn::Fetch("GET", "/files/upload_" + std::to_string(id) + ".gsv");
    EXPECT_EQ(Pattern(2048), served.body);
}

TEST_F(SaveServices, UploadWithoutIconSendsItsPartEmpty) {
    // No such file exists. The upload still succeeds, and its icon part stays in the body with the
    // file name and no bytes.
    save.iconPath = (folder / L"missing.png").c_str();
    ASSERT_GT(helper.UploadSave(save), 0);
    const auto requests = WebStandIn::RequestsTo(kUploadPath);
    ASSERT_EQ(1u, requests.size());
    std::string expected = ExpectedBody("");
    const std::string named = "filename=\"com.tobrelin.standin.xingji.png\"";
    // ExpectedBody names the icon of the fixture, so that name is exchanged here. If it were not
    // found, replace would throw and fail the test.
    expected.replace(expected.find(named), named.size(), "filename=\"missing.png\"");
    EXPECT_EQ(expected, requests[0].body);
    EXPECT_EQ(std::to_string(expected.size()), requests[0].Header("Content-Length"));
}

TEST_F(SaveServices, FailedUploadsGiveNoId) {
    _tagGsvInfoFromNet nobody = save;
    // Without a user id the upload is refused before anything is sent, as the empty log shows.
    nobody.userId = L"";
    EXPECT_EQ(0, helper.UploadSave(nobody));
    EXPECT_TRUE(WebStandIn::RequestsTo(kUploadPath).empty());

    ASSERT_TRUE(WebStandIn::SetFault(kUploadPath, "500"));
    EXPECT_EQ(0, helper.UploadSave(save));
    // Drops the previous fault, so that each failure is tried by itself.
    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_TRUE(WebStandIn::SetFault(kUploadPath, "badxml"));
    EXPECT_EQ(0, helper.UploadSave(save));
    ASSERT_TRUE(WebStandIn::Reset());
    // The reply is well-formed and carries the id 77, but its code is 0. The code decides, so the
    // id must not be returned.
    ASSERT_TRUE(WebStandIn::SetReply(kUploadPath, "<datas><uploadResult><code>0</code><id>77</id></uploadResult></datas>"));
    EXPECT_EQ(0, helper.UploadSave(save));
}

TEST_F(SaveServices, ShareReplyCodes) {
    EXPECT_EQ(1, helper.ShareSave(L"9001"));
    const auto requests = WebStandIn::RequestsTo(kSharePath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("id=9001", requests[0].query);
    EXPECT_EQ("PostData", requests[0].Header("User-Agent"));

    // An empty id is refused without a request, so the count stays at 1. The id "0" on the next
    // lines does reach the service.
    EXPECT_EQ(0, helper.ShareSave(L""));
    EXPECT_EQ(1u, WebStandIn::RequestsTo(kSharePath).size());
    EXPECT_EQ(0, helper.ShareSave(L"0"));  // the service refuses

    // A compressed reply has to be unpacked before its code is read, and then counts like a plain
    // one.
    ASSERT_TRUE(WebStandIn::SetFault(kSharePath, "gzip"));
    EXPECT_EQ(1, helper.ShareSave(L"9001"));
    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_TRUE(WebStandIn::SetFault(kSharePath, "500"));
    EXPECT_EQ(0, helper.ShareSave(L"9001"));
    ASSERT_TRUE(WebStandIn::Reset());
    // Past the cap the reply is no answer at all, whatever it starts with.
    ASSERT_TRUE(WebStandIn::SetFault(kSharePath, "huge", 1 << 20));
    EXPECT_EQ(0, helper.ShareSave(L"9001"));
}

TEST_F(SaveServices, ListIsStoredReadAndKeptThroughOutages) {
    // Each accepted reply is also written to this file, which the test reads back to see in what
    // form it was stored.
    const std::wstring stored = helper.GetAppDir() + L"\\drv\\mygsv.dat";
    ASSERT_EQ(1, helper.FetchMyUploadedSaves(L"10001"));
    const auto requests = WebStandIn::RequestsTo(kListPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("userid=10001", requests[0].query);
    EXPECT_EQ("PostData", requests[0].Header("User-Agent"));
    ASSERT_GE(g_vecNetSaves.size(), 2u);
    EXPECT_STREQ(L"501", g_vecNetSaves[0].id);
    EXPECT_STREQ(L"星际跑酷", g_vecNetSaves[0].appName);
    // The size stays the service's own text here; the short form with K or M is made for the
    // window's list.
    EXPECT_STREQ(L"1500000", g_vecNetSaves[1].size);
    // Position 0 means the file begins with the XML declaration, with nothing in front of it.
    EXPECT_EQ(0u, qel_test::ReadFileBytes(stored).find("<?xml"));
    const size_t count = g_vecNetSaves.size();

    // An error status gives 0 but leaves the saves read before in g_vecNetSaves, so an outage does
    // not empty the list.
    for (const char* outage : {"500", "404"}) {
        ASSERT_TRUE(WebStandIn::SetFault(kListPath, outage));
        EXPECT_EQ(0, helper.FetchMyUploadedSaves(L"10001")) << outage;
        EXPECT_EQ(count, g_vecNetSaves.size()) << outage;
        ASSERT_TRUE(WebStandIn::Reset());
    }
    // 17 << 20 is 17825792 bytes, more than the list's reply may have. This is handled like an
    // outage: 0 is returned and the old entries stay.
    ASSERT_TRUE(WebStandIn::SetFault(kListPath, "huge", 17 << 20));
    EXPECT_EQ(0, helper.FetchMyUploadedSaves(L"10001"));
    EXPECT_EQ(count, g_vecNetSaves.size());
    ASSERT_TRUE(WebStandIn::Reset());

    ASSERT_TRUE(WebStandIn::SetFault(kListPath, "gzip"));
    EXPECT_EQ(1, helper.FetchMyUploadedSaves(L"10001"));
    EXPECT_EQ(count, g_vecNetSaves.size());
    EXPECT_EQ(0u, qel_test::ReadFileBytes(stored).find("<?xml"));  // stored inflated
    ASSERT_TRUE(WebStandIn::Reset());

    // A user id from a page cannot add fields to the query.
    helper.FetchMyUploadedSaves(L"1&userid=2 #");
    const auto asked = WebStandIn::RequestsTo(kListPath);
    ASSERT_EQ(1u, asked.size());
    // queryBytes is the query as it was sent, so the escapes can be seen: & becomes %26, = becomes
    // %3D, the space %20 and # %23. All of it remains the value of one userid field.
    EXPECT_EQ("userid=1%26userid%3D2%20%23", asked[0].queryBytes);
    ASSERT_TRUE(WebStandIn::Reset());

    ASSERT_TRUE(WebStandIn::SetFault(kListPath, "badxml"));
    // Unlike an outage, a reply that arrives but cannot be parsed does empty the list.
    EXPECT_EQ(0, helper.FetchMyUploadedSaves(L"10001"));
    EXPECT_TRUE(g_vecNetSaves.empty());
}

}  // namespace
