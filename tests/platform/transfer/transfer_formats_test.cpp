// The pure parts of the download engines: reply heads, the partial-data
// state, file names and targets.
#include <gtest/gtest.h>

#include "engine_target.h"
#include "http_reply.h"
#include "partial_state.h"
#include "support/test_files.h"

using namespace qel_transfer;

namespace {

// Feeds one line per call with its line end, so an empty string becomes the blank line that closes
// a reply's head.
HttpReplyHead Head(std::initializer_list<const char*> lines) {
    HttpReplyHead head;
    for (const char* line : lines) head.Feed(std::string(line) + "\r\n");
    return head;
}

// A new status line must discard what the earlier reply left: the length 5 of the redirect gives
// way to 100. Header names match in any case, the ETag keeps its quotes, and the entity size is
// the range's total of 1000, not the length of the part.
TEST(HttpReplyHead, ReadsTheFinalReplyOfARedirectChain) {
    HttpReplyHead head = Head({"HTTP/1.1 302 Found", "Location: /b", "Content-Length: 5", "",
                               "HTTP/1.1 206 Partial Content", "content-range: bytes 100-199/1000",
                               "Content-Length: 100", "ETag: \"x1\"", "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT"});
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.contentLength, 100);
    EXPECT_EQ(head.rangeFirst, 100);
    EXPECT_EQ(head.rangeTotal, 1000);
    EXPECT_EQ(head.EntitySize(), 1000);
    EXPECT_EQ(head.etag, "\"x1\"");
    EXPECT_EQ(head.lastModified, "Tue, 15 Dec 2026 10:00:00 GMT");
}

// Without a total, the size is the range's first byte plus the length: 10 + 10 = 20. The range's
// end alone is not enough, and a length that is negative or has trailing characters counts as
// unknown, which is -1.
TEST(HttpReplyHead, EntitySizeFromEachKindOfReply) {
    struct Case {
        std::initializer_list<const char*> lines;
        int64_t size;
    } cases[] = {
        {{"HTTP/1.1 200 OK", "Content-Length: 42"}, 42},
        {{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}, -1},
        {{"HTTP/1.1 206 Partial Content", "Content-Range: bytes 10-19/*", "Content-Length: 10"}, 20},
        {{"HTTP/1.1 206 Partial Content", "Content-Range: bytes 10-19/*"}, -1},
        {{"HTTP/1.1 200 OK", "Content-Length: 12x"}, -1},
        {{"HTTP/1.1 200 OK", "Content-Length: -5"}, -1},
    };
    for (const Case& c : cases) {
        HttpReplyHead head = Head(c.lines);
        // The message prints the first two lines, so each case needs at least two.
        EXPECT_EQ(head.EntitySize(), c.size) << *c.lines.begin() << " / " << *(c.lines.begin() + 1);
    }
}

// The total exceeds 32 bits, and the URL contains a space and an equals sign, so a value must run
// to the end of its line.
TEST(PartialState, RoundTripsAndRejectsForeignText) {
    PartialState state;
    state.url = "http://127.0.0.1:8080/files/a b.apk?x=1";
    state.total = 5000000000LL;
    state.etag = "\"abc\"";
    state.lastModified = "Tue, 15 Dec 2026 10:00:00 GMT";
    PartialState back;
    ASSERT_TRUE(ParsePartialState(FormatPartialState(state), back));
    EXPECT_EQ(back.url, state.url);
    EXPECT_EQ(back.total, state.total);
    EXPECT_EQ(back.etag, state.etag);
    EXPECT_EQ(back.lastModified, state.lastModified);

    // A line end inside a value cannot add a line of its own.
    state.etag = "x\r\ntotal=1";
    ASSERT_TRUE(ParsePartialState(FormatPartialState(state), back));
    EXPECT_EQ(back.total, 5000000000LL);

    // Refused are empty text, text without the leading format line, and text with that line but no
    // URL.
    EXPECT_FALSE(ParsePartialState("", back));
    EXPECT_FALSE(ParsePartialState("url=http://x/\n", back));
    EXPECT_FALSE(ParsePartialState("qel-partial 1\ntotal=5\n", back));
}

TEST(EngineTarget, FileNamesAndTargets) {
    using namespace download_engine;
    // The query and fragment are cut off before the last path segment is taken. A URL without a
    // path gives an empty name, not the host.
    EXPECT_EQ(FileNameFromUrl("http://h/files/game.apk?x=1#f"), "game.apk");
    EXPECT_EQ(FileNameFromUrl("http://h/files/"), "");
    EXPECT_EQ(FileNameFromUrl("http://h"), "");
    EXPECT_EQ(Argument("abcdef", 3), "abc");
    // A length of -1 means that the text runs to its terminator.
    EXPECT_EQ(Argument("abc", -1), "abc");
    EXPECT_EQ(Argument(nullptr, 5), "");

    struct Case {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"游戏.apk", true}, {L"a.b.gpk", true}, {L"", false}, {L".", false}, {L"..", false},
        {L"..\\x.apk", false}, {L"a/b.apk", false}, {L"C:x.apk", false}, {L"a?.apk", false},
        {L"a|b.apk", false}, {L"x.apk.", false}, {L"x.apk ", false}, {L"a\tb", false},
    };
    // Only a bare name passes: separators, a drive prefix, wildcards, control characters and a
    // trailing dot or blank are refused.
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << qel_test::Utf8(c.name);
    // Exactly one backslash joins the parts, whether or not the folder ends in one. An empty
    // folder or a name that is not plain gives an empty path.
    EXPECT_EQ(TargetPath(L"C:\\d\\", L"a.apk"), L"C:\\d\\a.apk");
    EXPECT_EQ(TargetPath(L"C:\\d", L"a.apk"), L"C:\\d\\a.apk");
    EXPECT_EQ(TargetPath(L"C:\\d", L"..\\a.apk"), L"");
    EXPECT_EQ(TargetPath(L"", L"a.apk"), L"");
}

}  // namespace
