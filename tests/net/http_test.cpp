// The HTTP client against the web stand-in: whole replies, refused ones,
// the owner's cancel event, and POSTed bodies as the stand-in recorded them.
#include "http/curl_post.h"
#include "http/inet_manager.h"
#include "package_fixtures.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace qel_net;
using namespace qel_test;

namespace {

// These tests run the HTTP client on real sockets against a local web server. Each test begins
// with a reset server and a fresh cancel event, puts files and faults in place, and then fetches
// through GetToMemory or GetToFile. The two helpers enter the client by different calls but report
// alike: the number of bytes, or 0 for any failure. The test thread, the client and, in one test,
// a second thread share the cancel event, so its state afterwards is part of what is checked.
class HttpClient : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running());
        ASSERT_TRUE(WebStandIn::Reset());
        // The event is manual-reset, so a wait by the client does not use up the signal and
        // OwnerEventSet can still see it afterwards.
        cancel_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override { CloseHandle(cancel_); }

    // GET of a path of the stand-in into memory; the bytes, or nothing.
    DWORD GetToMemory(const wchar_t* path, std::string& bytes) {
        // The caller owns the block and releases it with free. It starts as null so that a reply
        // without a block turns into an empty string, and free accepts null.
        char* block = nullptr;
        const DWORD got = HttpGetToBuffer(&block, &cancel_, L"127.0.0.1", static_cast<INTERNET_PORT>(WebStandIn::Port()),
                                          path);
        // The length must come from the return value: Pattern's bytes contain zeros, the first one
        // included, and a copy up to a terminator would end there.
        bytes = block ? std::string(block, got) : std::string();
        free(block);
        return got;
    }
    DWORD GetToFile(const wchar_t* path, const std::wstring& file) {
        CQelInetManager client(&cancel_);
        INTERNET_PORT port = static_cast<INTERNET_PORT>(WebStandIn::Port());
        if (!client.InitInternetConnect(L"127.0.0.1", &port, INTERNET_SERVICE_HTTP)) return 0;
        return client.HttpGetData(nullptr, path, file.c_str(), kMostReplyBytes);
    }
    // A zero timeout only looks at the event and never blocks.
    bool OwnerEventSet() const { return WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0; }

    HANDLE cancel_ = nullptr;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The i * 7 part repeats every 256 bytes, so i / 1024 shifts each KiB by one: byte 0 is 0,
    // byte 1024 is 7169 & 0xFF = 1. Lost or swapped blocks therefore change the text.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 1024) & 0xFF);
    return bytes;
}

}  // namespace

TEST_F(HttpClient, WholeRepliesArriveInMemoryAndInFiles) {
    // 70000 does not fit in 16 bits; a count cut to that width would come back as 4464.
    const std::string bytes = Pattern(70000);
    ASSERT_TRUE(WebStandIn::PutFile("page.bin", bytes));
    std::string got;
    EXPECT_EQ(bytes.size(), GetToMemory(L"/files/page.bin", got));
    EXPECT_TRUE(got == bytes);

    TempDir dir;
    EXPECT_EQ(bytes.size(), GetToFile(L"/files/page.bin", dir / L"page.bin"));
    EXPECT_TRUE(ReadFileBytes(dir / L"page.bin") == bytes);
    // Normal traffic, connection ends included, leaves the owner's event alone.
    EXPECT_FALSE(OwnerEventSet());
}

TEST_F(HttpClient, RefusedRepliesLeaveNothingBehind) {
    ASSERT_TRUE(WebStandIn::PutFile("cut.bin", Pattern(50000)));
    ASSERT_TRUE(WebStandIn::SetFault("/files/cut.bin", "truncate", 20000));
    ASSERT_TRUE(WebStandIn::PutFile("empty.bin", ""));
    TempDir dir;
    const struct {
        const wchar_t* path;
        const char* why;
    } cases[] = {
        {L"/files/missing.bin", "404"},
        {L"/files/cut.bin", "shorter than its Content-Length"},
        {L"/files/empty.bin", "an empty body"},
    };
    // One output name serves all the cases, so a file left by any of them fails the check below.
    for (const auto& c : cases) {
        std::string got;
        EXPECT_EQ(0u, GetToMemory(c.path, got)) << c.why;
        EXPECT_EQ(0u, GetToFile(c.path, dir / L"out.bin")) << c.why;
        EXPECT_FALSE(FileExists(dir / L"out.bin")) << c.why;
    }
    EXPECT_FALSE(OwnerEventSet());
}

TEST_F(HttpClient, MemoryRepliesAreCapped) {
    ASSERT_TRUE(WebStandIn::PutFile("huge.bin", "x"));
    ASSERT_TRUE(WebStandIn::SetFault("/files/huge.bin", "huge", 100000, 1));
    std::string got;
    EXPECT_EQ(100000u, GetToMemory(L"/files/huge.bin", got));
    // Past the limit the whole reply is refused with 0 and is not clipped to the limit.
    ASSERT_TRUE(WebStandIn::SetFault("/files/huge.bin", "huge", kMostReplyBytes + 4096, 1));
    EXPECT_EQ(0u, GetToMemory(L"/files/huge.bin", got));
}

TEST_F(HttpClient, OwnersCancelEndsARunningReadAndStaysSet) {
    ASSERT_TRUE(WebStandIn::PutFile("slow.bin", Pattern(64 * 1024 * 20)));
    ASSERT_TRUE(WebStandIn::SetFault("/files/slow.bin", "slow", 300));
    std::thread canceller([this] {
        // Once the first bytes are being read, the owner shuts down.
        for (int i = 0; i < 200 && WebStandIn::RequestsTo("/files/slow.bin").empty(); ++i) Sleep(25);
        // The request is logged before the slowed body is through, so this pause puts the cancel
        // in the middle of the read.
        Sleep(200);
        SetEvent(cancel_);
    });
    std::string got;
    EXPECT_EQ(0u, GetToMemory(L"/files/slow.bin", got));
    // The thread must be joined before it goes out of scope, or std::thread ends the program.
    // TearDown may also close the event only after SetEvent has run.
    canceller.join();
    EXPECT_TRUE(OwnerEventSet());
}

TEST_F(HttpClient, PostedBodiesReachTheApiPathAsSent) {
    const std::string body = "QELVER=1000&DOWNLOADINFO=" + qel_fixture::FormTextCode(R"({"a":"文件"})");
    // The service answers with a coded text; an answer that is not one, or
    // an error page, counts as none.
    EXPECT_EQ(1, PostStatisticsBody(L"/pc/stat.php", body.c_str()));
    ASSERT_TRUE(WebStandIn::SetReply("/pc/stat.php", "<html>busy</html>", 200));
    EXPECT_EQ(0, PostStatisticsBody(L"/pc/stat.php", body.c_str()));
    // Here the text does decode and only the status is bad, the reverse of the case before, so
    // both conditions are tested alone.
    ASSERT_TRUE(WebStandIn::SetReply("/pc/stat.php", qel_fixture::TextCode("{}"), 500));
    EXPECT_EQ(0, PostStatisticsBody(L"/pc/stat.php", body.c_str()));
    const auto requests = WebStandIn::RequestsTo("/pc/stat.php");
    // Three calls make exactly three requests: a refused answer is not followed by a second try.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ(body, requests[0].body);
}
