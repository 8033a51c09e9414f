// The test client against a live stand-in, from a Windows program: what
// other tests rely on when they set faults, store files and read the log.
#include "support/web_standin.h"

#include <gtest/gtest.h>

using qel_test::HttpReply;
using qel_test::WebStandIn;

namespace {

class StandInClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running()) << "the test needs the WEB option";
        ASSERT_TRUE(WebStandIn::Reset());
        // Multiples of 7 cut to one byte run through all 256 values before repeating, zero bytes
        // included. Text handling that stops at a NUL, or a range shifted by a few bytes,
        // therefore changes the comparison.
        for (int i = 0; i < 100000; ++i) payload_ += static_cast<char>(i * 7);
        ASSERT_TRUE(WebStandIn::PutFile("game.apk", payload_));
    }
    std::string payload_;
};

TEST_F(StandInClientTest, AddressesNameTheLoopbackPort) {
    const std::wstring port = std::to_wstring(WebStandIn::Port());
    EXPECT_EQ(WebStandIn::Host(), L"127.0.0.1:" + port);
    EXPECT_EQ(WebStandIn::Url(L"/files/a"), L"http://127.0.0.1:" + port + L"/files/a");
}

TEST_F(StandInClientTest, StoredFileIsServedWholeAndByRange) {
    HttpReply whole = WebStandIn::Fetch("GET", "/files/game.apk");
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.body, payload_);
    // An open range runs to the last byte: 99990 to 99999 is ten bytes, and the number after the
    // slash is the whole size.
    HttpReply part = WebStandIn::Fetch("GET", "/files/game.apk", "Range: bytes=99990-\r\n");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.Header("Content-Range"), "bytes 99990-99999/100000");
    EXPECT_EQ(part.body, payload_.substr(99990));
}

TEST_F(StandInClientTest, BuiltPackagesAreServed) {
    // These names are served without a PutFile in this test. "PK" is how a zip archive begins,
    // whatever the extension.
    for (const char* name : {"xingji.apk", "longzhi.gpk", "save1.gsv", "gs_small.apk"}) {
        SCOPED_TRACE(name);
        HttpReply reply = WebStandIn::Fetch("GET", std::string("/files/") + name);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.substr(0, 2), "PK");
    }
}

TEST_F(StandInClientTest, FaultsChangeWhatOnePathAnswers) {
    // A bodySize of 0 means the size isn't checked. "truncate" still answers 200, so only the
    // complete flag tells a cut transfer from a good one. "huge" sends more than the 100000 bytes
    // stored.
    struct Case {
        const char* mode;
        long long arg;
        int status;
        bool complete;
        size_t bodySize;
    } cases[] = {
        {"404", 0, 404, true, 0},
        {"500", 0, 500, true, 0},
        {"truncate", 1000, 200, false, 1000},
        {"huge", 300000, 200, true, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // There is no Reset between the rounds: a new fault on a path takes the place of the
        // previous one.
        ASSERT_TRUE(WebStandIn::SetFault("/files/game.apk", c.mode, c.arg));
        HttpReply reply = WebStandIn::Fetch("GET", "/files/game.apk");
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.complete, c.complete);
        if (c.bodySize) {
            EXPECT_EQ(reply.body.size(), c.bodySize);
        }
        EXPECT_EQ(WebStandIn::Fetch("GET", "/files/other").status, 404) << "other paths keep their answers";
    }
    ASSERT_TRUE(WebStandIn::SetFault("/files/game.apk", "endless"));
    // The last argument stops reading after 1048576 bytes; the body has no end of its own and no
    // Content-Length announces one.
    HttpReply endless = WebStandIn::Fetch("GET", "/files/game.apk", "", "", 1 << 20);
    EXPECT_FALSE(endless.complete);
    EXPECT_EQ(endless.body.size(), 1u << 20);
    EXPECT_TRUE(endless.Header("Content-Length").empty());
}

TEST_F(StandInClientTest, CountedFaultEndsAndResetClearsFaults) {
    // The final 1 limits the fault to one request, so the second fetch gets the file again.
    ASSERT_TRUE(WebStandIn::SetFault("/files/game.apk", "500", 0, 1));
    EXPECT_EQ(WebStandIn::Fetch("GET", "/files/game.apk").status, 500);
    EXPECT_EQ(WebStandIn::Fetch("GET", "/files/game.apk").status, 200);
    ASSERT_TRUE(WebStandIn::SetFault("/files/game.apk", "404"));
    ASSERT_TRUE(WebStandIn::Reset());
    // Reset drops the fault but keeps the stored file, or this would be a 404.
    EXPECT_EQ(WebStandIn::Fetch("GET", "/files/game.apk").status, 200);
}

TEST_F(StandInClientTest, SetReplyReplacesACannedReplyUntilReset) {
    ASSERT_TRUE(WebStandIn::SetReply("/pc/qel_helper_update.php", "{\"rows\":[]}", 200, "application/json"));
    HttpReply reply = WebStandIn::Fetch("GET", "/pc/qel_helper_update.php");
    EXPECT_EQ(reply.body, "{\"rows\":[]}");
    EXPECT_EQ(reply.Header("content-type"), "application/json");
    // A reply can also be set for a path that otherwise answers 404, as the check after Reset
    // shows.
    ASSERT_TRUE(WebStandIn::SetReply("/busy", "later", 503));
    EXPECT_EQ(WebStandIn::Fetch("GET", "/busy").status, 503);
    ASSERT_TRUE(WebStandIn::Reset());
    EXPECT_EQ(WebStandIn::Fetch("GET", "/busy").status, 404);
}

TEST_F(StandInClientTest, LogKeepsRawQueryBytesAndBodies) {
    // A control byte, a three-byte UTF-8 character and a plain blank, none of them
    // percent-encoded. Cutting the request line at its second blank would lose the final "b".
    const std::string content = "content=a\x01\xE4\xB8\xAD b";
    WebStandIn::Fetch("POST", "/qel_tongji.php?number=404&" + content, "User-Agent: PostData\r\n");
    // The explicit length of 9 keeps the NUL and the four bytes after it; a plain literal would
    // end at "form".
    WebStandIn::Fetch("POST", "/api/qel_sf_upload_2.php", "", std::string("form\0data", 9));
    auto requests = WebStandIn::Requests();
    // The count also shows that SetUp's own calls leave no entry, and it guards the indexing
    // below.
    ASSERT_EQ(requests.size(), 2u) << "control requests are not logged";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/qel_tongji.php");
    EXPECT_EQ(requests[0].queryBytes, "number=404&" + content);
    // The header was sent as "User-Agent", so the lookup ignores case.
    EXPECT_EQ(requests[0].Header("user-agent"), "PostData");
    EXPECT_EQ(WebStandIn::RequestsTo("/api/qel_sf_upload_2.php").at(0).body, std::string("form\0data", 9));
}

}  // namespace
