// The pure readers of outside texts: share pages (saved pages), names taken
// from addresses and servers, POST replies, update configurations and host
// settings.
#include "support/test_process.h"
#include "core/net_settings.h"
#include "download/safe_names.h"
#include "download/share_page.h"
#include "http/curl_post.h"
#include "support/test_files.h"
#include "update/update_digest.h"

#include <gtest/gtest.h>

using namespace qel_net;
using namespace qel_test;

namespace {

// These tests need no server: they hand texts to the parsing functions and compare the results
// with tables. Page loads a saved page from the net-pages folder beside the test program and
// widens it for the share-page parser. The tables mix well-formed input with damaged or
// hostile-looking input, because the rules worth keeping are mostly about what is left unchanged,
// replaced by a fallback or refused. Only the digest test writes a file, to compare its content
// with a parsed description.
std::wstring Page(const wchar_t* name) {
    const std::string bytes = ReadFileBytes(BesideTest(std::wstring(L"net-pages\\") + name));
    EXPECT_FALSE(bytes.empty()) << Utf8(name);
    return Wide(bytes);
}

}  // namespace

TEST(SharePage, ReadsNameAndLinkFromTheMarkupOnly) {
    const struct {
        const wchar_t* page;
        int result;
        const wchar_t* link;
        const wchar_t* name;
    } cases[] = {
        // Scripts and comments hold look-alike markup that must not count.
        {L"share_full.html", 1, L"http://dl.example.cn/file/9f3a.apk?key=a&t=1", L"神庙逃亡 & 朋友 v2.apk"},
        {L"share_no_buttons.html", 0, L"before", L"只有名字.gpk"},
        {L"share_empty_href.html", 1, L"before", L"before"},
        // Class names count whole and with their letter case.
        {L"share_class_mismatch.html", 0, L"before", L"before"},
    };
    for (const auto& c : cases) {
        // Both outputs start with a marker so that an untouched one can be told from an empty one.
        // A result of 1 does not promise a link: the page with the empty href returns 1 and leaves
        // both alone. A result of 0 can still come with a name, as on the page without buttons.
        std::wstring link = L"before", name = L"before";
        EXPECT_EQ(c.result, ParseSharePage(Page(c.page).c_str(), link, name)) << Utf8(c.page);
        EXPECT_EQ(c.link, link) << Utf8(c.page);
        EXPECT_EQ(c.name, name) << Utf8(c.page);
    }
    std::wstring link, name;
    EXPECT_EQ(0, ParseSharePage(L"", link, name));
    EXPECT_EQ(0, ParseSharePage(static_cast<const wchar_t*>(nullptr), link, name));
}

TEST(SafeNames, NamesFromAddressesStayOneNameInTheFolder) {
    // The query and the fragment are cut before the last part is taken, and percent escapes stay
    // as they are. An address without a last part falls back to qel.zip, but its extension stays
    // empty. Unsafe characters become underscores, so x.a:b*c gives x.a_b_c with the extension
    // a_b_c, and the device name con gets an underscore in front.
    const struct {
        const wchar_t* url;
        const wchar_t* lastPart;
        const wchar_t* extension;
    } cases[] = {
        {L"http://h/dl/game.apk", L"game.apk", L"apk"},
        {L"http://h/dl/game.apk?name=x.exe&v=1", L"game.apk", L"apk"},
        {L"http://h/get.php?f=..\\..\\boot.ini", L"get.php", L"php"},
        {L"http://h/a/%2e%2e", L"%2e%2e", L""},
        {L"http://h/dl/", L"qel.zip", L""},
        {L"noslash", L"qel.zip", L""},
        {L"http://h/dl/..", L"_", L""},
        {L"http://h/dl/con.apk", L"_con.apk", L"apk"},
        {L"http://h/dl/x.a:b*c", L"x.a_b_c", L"a_b_c"},
        {L"http://h/dl/nodot#frag.exe", L"nodot", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lastPart, UrlLastPart(c.url)) << Utf8(c.url);
        EXPECT_EQ(c.extension, UrlExtension(c.url)) << Utf8(c.url);
    }
    EXPECT_EQ(L"a_b_c", SafeFileComponent(L"a/b\\c"));
    // Spaces at both ends and dots at the end are dropped.
    EXPECT_EQ(L"名字", SafeFileComponent(L" 名字. . "));
    // An empty name stays empty here; the fallback name comes from UrlLastPart.
    EXPECT_EQ(L"", SafeFileComponent(L""));
    // Long names are cut to 128 characters.
    EXPECT_EQ(std::wstring(128, L'x'), SafeFileComponent(std::wstring(300, L'x')));
}

// Base64 first yields letters, and each pair of letters then makes one byte: h is 7 places after
// 'a' and L is 11 after 'A', giving 0x7B, while h and N give 7 and 13, or 0x7D.
TEST(PostReply, Base64LetterPairsDecodeToBytes) {
    // "{}" is 0x7B 0x7D: letters h L, h N with the offsets 'a' and 'A'.
    const struct {
        const char* reply;
        const char* decoded;
    } cases[] = {
        {"aExoTg==", "{}"},   // "hLhN" with padding
        {"aExoTg", "{}"},     // the same without
        {"aEw=", "{"},        // "hL", one "="
        {"aExo", "{"},        // an odd last letter is dropped
        {"", ""},
        {"!!!!", ""},
        {"aExo!Tg==", "{"},   // decoding stops at the first stranger
    };
    for (const auto& c : cases) EXPECT_EQ(c.decoded, DecodeCurlReply(c.reply)) << c.reply;
}

TEST(UpdateDigest, FirstRowGivesDigestAndSize) {
    UpdateDigest digest;
    ASSERT_TRUE(ParseUpdateDigest(
        R"({"rows":[{"version":"1.5","path":"http://h/f","md5":"0123456789ABCDEF0123456789abcdef","size":42}]})",
        digest));
    // The digest is stored in lower case, whatever the case in the configuration.
    EXPECT_EQ("0123456789abcdef0123456789abcdef", digest.md5);
    EXPECT_EQ(42u, digest.size);
    // The same object is parsed into again: an MD5 that is not hex must clear the earlier one and
    // not leave it standing. A size is also accepted as a string.
    ASSERT_TRUE(ParseUpdateDigest(R"({"rows":[{"md5":"nothex","size":"7"}]})", digest));
    EXPECT_EQ("", digest.md5);
    EXPECT_EQ(7u, digest.size);
    EXPECT_FALSE(ParseUpdateDigest(R"({"rows":[]})", digest));
    EXPECT_FALSE(ParseUpdateDigest(R"({"rows":[{"md5":"0123)", digest));

    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"f", "abc"));
    UpdateDigest abc;
    // This is the MD5 of "abc". With the size left at its default only the digest counts. A size
    // of 4 then fails for the three-byte file though the digest fits, 3 passes, and without a
    // digest the right size is not enough.
    abc.md5 = "900150983cd24fb0d6963f7d28e17f72";
    EXPECT_TRUE(FileMatchesDigest((dir / L"f").c_str(), abc));
    abc.size = 4;
    EXPECT_FALSE(FileMatchesDigest((dir / L"f").c_str(), abc));
    abc.size = 3;
    EXPECT_TRUE(FileMatchesDigest((dir / L"f").c_str(), abc));
    abc.md5.clear();
    EXPECT_FALSE(FileMatchesDigest((dir / L"f").c_str(), abc));
}

TEST(HostSettings, HostWithAndWithoutPort) {
    // A port of 0 or above 65535 is not split off: the whole text, colon included, stays the host
    // and the port is 80.
    const struct {
        const wchar_t* text;
        const wchar_t* host;
        unsigned short port;
    } cases[] = {
        {L"api.example.cn", L"api.example.cn", 80},
        {L"127.0.0.1:8123", L"127.0.0.1", 8123},
        {L"h:0", L"h:0", 80},
        {L"h:99999", L"h:99999", 80},
    };
    for (const auto& c : cases) {
        const WebHost parsed = ParseWebHost(c.text);
        EXPECT_EQ(c.host, parsed.host) << Utf8(c.text);
        EXPECT_EQ(c.port, parsed.port) << Utf8(c.text);
    }
}
