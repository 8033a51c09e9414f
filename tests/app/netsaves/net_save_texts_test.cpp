// The network save list, its rows and restore commands, and the upload and
// share exchanges as texts, on recorded and hostile replies.
#include "tasks/download_command.h"
#include "netsaves/net_save_texts.h"
#include "netsaves/save_service_settings.h"
#include "netsaves/save_upload_format.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <string>

namespace {

// A reply as the save service sends it: CDATA, an empty and a missing
// key, Chinese in UTF-8, whitespace between the elements.
const char kSaveList[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<datas>\r\n"
    " <save><id>501</id><title><![CDATA[通关存档]]></title><appName>星际跑酷</appName>"
    "<packageName>com.tobrelin.standin.xingji</packageName><versionName>1.2</versionName>"
    "<size>999999</size><downloadPath>http://h/files/save1.gsv</downloadPath>"
    "<icon>http://h/files/icon.png</icon><dateTimeMillis>0</dateTimeMillis><md5></md5></save>\r\n"
    " <save><id>502</id><appName>A &amp; B</appName><size>1500000</size></save>\r\n"
    "</datas>\r\n";

// Four bytes per UTF-16 unit is more than UTF-8 can need, as a lone unit takes at most three and a
// surrogate pair four. The string is then cut to the count written; empty text gives a count of 0
// and so an empty string.
std::string Utf8(const std::wstring& text) {
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0],
                                     static_cast<int>(bytes.size()), nullptr, nullptr));
    return bytes;
}

std::string Gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(text.size() + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    // One call has to finish the stream, so the buffer must hold the whole result; the 64 spare
    // bytes cover short texts that grow by the header and trailer.
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The local time of a moment, by the system's own conversion.
std::wstring LocalText(int year, int month, int day) {
    // The third member is the day of the week, left at 0, so the day of the month comes fourth.
    SYSTEMTIME utc{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day), 0, 0, 0, 0};
    SYSTEMTIME local;
    // A null zone means the machine's current one, so the expected text follows whatever zone the
    // test runs in.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    wchar_t text[64];
    swprintf(text, 64, L"%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
             local.wMinute, local.wSecond);
    return text;
}

}  // namespace

// The first save has an empty md5 and the second no packageName at all; both must read as empty
// text, so a caller cannot tell them apart. CDATA is unwrapped and the entity in the second name
// becomes a plain ampersand.
TEST(NetSaveList, ReadsEverySaveInOrderWithMissingKeysEmpty) {
    std::vector<_tagGsvInfoFromNet> saves;
    ASSERT_TRUE(ParseSaveListXml(kSaveList, saves));
    ASSERT_EQ(2u, saves.size());
    EXPECT_STREQ(L"501", saves[0].id);
    EXPECT_STREQ(L"通关存档", saves[0].title);
    EXPECT_STREQ(L"星际跑酷", saves[0].appName);
    EXPECT_STREQ(L"http://h/files/save1.gsv", saves[0].downloadPath);
    EXPECT_STREQ(L"", saves[0].md5);
    EXPECT_STREQ(L"A & B", saves[1].appName);
    EXPECT_STREQ(L"", saves[1].packageName);
    EXPECT_STREQ(L"", saves[1].userId);
}

TEST(NetSaveList, RejectsWhatIsNoSaveList) {
    for (const char* reply : {"", "<datas><save><id>1</id></datas>", "<other><save/></other>", "not xml at all",
                              "\x1f\x8b\x08\x00garbage"}) {
        // Three entries stand in the list beforehand, so a parser that fails without clearing its
        // output is caught.
        std::vector<_tagGsvInfoFromNet> saves(3);
        EXPECT_FALSE(ParseSaveListXml(reply, saves)) << reply;
        EXPECT_TRUE(saves.empty()) << reply;
    }
    std::vector<_tagGsvInfoFromNet> saves(1);
    // A list without saves is a success, unlike the replies above: the result is true and the old
    // entry is gone.
    EXPECT_TRUE(ParseSaveListXml("<datas/>", saves));
    EXPECT_TRUE(saves.empty());
}

// Kilobytes are bytes divided by 1000 and cut, not rounded: 999999 gives 999K. One million itself
// still counts as kilobytes, 1000K; above it come megabytes with one decimal. Empty or non-numeric
// text counts as 0, and 3000000000 needs more than a signed 32-bit number.
TEST(NetSaveRowTexts, SizesAsKilobytesUpToOneMillionThenMegabytes) {
    const struct {
        const wchar_t* bytes;
        const wchar_t* text;
    } cases[] = {{L"999999", L"999K"}, {L"1000000", L"1000K"}, {L"1500000", L"1.5M"}, {L"0", L"0K"},
                 {L"", L"0K"},         {L"many", L"0K"},        {L"3000000000", L"3000.0M"}};
    for (const auto& c : cases) EXPECT_EQ(c.text, NetSaveSizeText(c.bytes)) << c.bytes;
}

// The text is milliseconds since the start of 1970 in UTC: 1356998400000 is 15706 days of
// 86400000, the first day of 2013. The negative value lies some three million years before 1970
// and gives empty text instead of a date.
TEST(NetSaveRowTexts, DatesInLocalTime) {
    EXPECT_EQ(LocalText(1970, 1, 1), NetSaveDateText(L"0"));
    EXPECT_EQ(LocalText(2013, 1, 1), NetSaveDateText(L"1356998400000"));
    EXPECT_EQ(L"", NetSaveDateText(L"-99999999999999999"));
}

TEST(NetSaveRowTexts, RowAndRestoreCommand) {
    std::vector<_tagGsvInfoFromNet> saves;
    ASSERT_TRUE(ParseSaveListXml(kSaveList, saves));
    // The row carries display texts, so the command built from it holds the size as 999K and not
    // the byte count. The name is the save's app name behind a fixed prefix; the save's title does
    // not appear in it.
    const _tagTaskInfo row = NetSaveRow(saves[0]);
    EXPECT_STREQ(L"[存档] 星际跑酷", row.name);
    EXPECT_STREQ(L"gsv", row.type);
    EXPECT_STREQ(L"等待安装", row.state);
    EXPECT_STREQ(L"999K", row.sizeText);
    EXPECT_STREQ(L"http://h/files/icon.png", row.iconUrl);
    EXPECT_EQ(L"qel:download|url=http://h/files/save1.gsv|name=[存档] 星际跑酷|type=gsv|size=999K"
              L"|package=com.tobrelin.standin.xingji|version=1.2|icon=http://h/files/icon.png",
              NetSaveRestoreCommand(row));
}

// The bar separates the command's keys, so one inside a value would start a new key. In names it
// becomes an underscore, while the equals sign may stay; in the address it becomes %7C, which
// keeps its meaning there. Parsing the command back shows that type and url are still the row's
// own.
TEST(NetSaveRowTexts, HostileNamesNeitherMoveCommandKeysNorBecomePaths) {
    _tagGsvInfoFromNet save;
    save.appName = L"x|type=apk|url=http://evil/a.apk";
    save.packageName = L"com.x|package=other";
    save.downloadPath = L"http://h/a|b.gsv";
    const std::wstring command = NetSaveRestoreCommand(NetSaveRow(save));
    DownloadCommand parsed;
    ASSERT_TRUE(ParseDownloadCommand(command, parsed)) << command;
    EXPECT_EQ(L"gsv", parsed.type);
    EXPECT_EQ(L"http://h/a%7Cb.gsv", parsed.url);
    EXPECT_EQ(L"[存档] x_type=apk_url=http://evil/a.apk", parsed.name);
    EXPECT_EQ(L"com.x_package=other", parsed.packageName);

    // A stem is made of dot-separated parts, each starting with a letter and going on with ASCII
    // letters, digits or underscores. That shuts out separators, drive and stream colons and empty
    // parts. Windows device names are refused in either case, and con.x too, since an extension
    // does not stop Windows from taking it as the device.
    for (const wchar_t* good : {L"com.tobrelin.standin.xingji", L"a", L"com.a_b.C9"})
        EXPECT_TRUE(IsIconFileStem(good)) << good;
    for (const wchar_t* bad : {L"", L"..", L"..\\..\\evil", L"a/b", L"c:\\x", L"com..x", L".com", L"com.",
                               L"com.9x", L"CON", L"con.x", L"lpt1", L"com.x:stream", L"游戏.x", L"a b"})
        EXPECT_FALSE(IsIconFileStem(bad)) << bad;
}

TEST(SaveUploadTexts, BodyPartsByteForByteWithBaseNames) {
    _tagGsvInfoFromNet save;
    save.userId = L"10001";
    save.author = L"测试玩家";
    save.packageName = L"com.x";
    save.versionName = L"1.2";
    save.versionCode = L"3";
    save.appName = L"星际";
    save.title = L"通关";
    save.description = L"第一行\r\n第二行";
    save.size = L"2048";
    save.md5 = L"0123456789abcdef0123456789abcdef";
    save.uploadDigest = L"a5239aa036ea6527b7edde21ee708e39";
    save.archivePath = L"C:\\Users\\张三\\QelDownload\\gsvfile\\1700000000.gsv";
    // Both separators occur here, so the base name starts after the last of either. The quote
    // would end the quoted filename in the part's header and becomes an underscore, giving
    // ic_on.png.
    save.iconPath = L"C:\\temp/ic\"on.png";
    // The archive's bytes belong between head and iconHead, the icon's between iconHead and tail.
    // That is why head ends with a blank line and the other two begin with the line break that
    // closes the preceding file.
    const UploadBodyParts parts = BuildUploadBodyParts(save);

    const std::string b = "---------------------------ui49m940b945e1";
    // Lines in the body put two dashes before the boundary, and the closing one two more after it;
    // the request header names it without them.
    auto field = [&](const std::string& name, const std::wstring& value) {
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + Utf8(value) + "\r\n";
    };
    const std::string head = field("userid", L"10001") + field("authorEmail", L"") + field("author", L"测试玩家") +
                             field("packageName", L"com.x") + field("versionName", L"1.2") +
                             field("versionCode", L"3") + field("appName", L"星际") + field("title", L"通关") +
                             field("descrption", L"第一行\r\n第二行") + field("size", L"2048") +
                             field("md5", L"0123456789abcdef0123456789abcdef") +
                             field("secret_key", L"a5239aa036ea6527b7edde21ee708e39") + "--" + b +
                             "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"1700000000.gsv\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    EXPECT_EQ(head, parts.head);
    EXPECT_EQ("\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"iconFiles\"; filename=\"ic_on.png\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n",
              parts.iconHead);
    EXPECT_EQ("\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"Submit\"\r\n\r\nsubmit\r\n--" + b + "--",
              parts.tail);
    // The boundary is plain ASCII, so widening it character by character is enough.
    EXPECT_EQ(L"Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: multipart/form-data; boundary=" +
                  std::wstring(b.begin(), b.end()) + L"\r\nCache-Control: no-cache\r\n\r\n",
              UploadRequestHeaders());
}

// The digest is built in two steps: the archive's md5 text is hashed once more, and that result,
// not the md5 itself, goes in with the user id and the fixed text. The outcome is the value the
// body test sends as its secret_key field.
TEST(SaveUploadTexts, DigestOfUserAndArchiveWithTheConfiguredText) {
    EXPECT_EQ(L"Qel#Sv2o15!kX9p", UploadDigestFixedText());
    EXPECT_EQ("8516ac99dc60603295de7bdb6a153530", Md5HexOf(L"0123456789abcdef0123456789abcdef"));
    EXPECT_EQ("a5239aa036ea6527b7edde21ee708e39",
              UploadDigest(L"10001", L"8516ac99dc60603295de7bdb6a153530", L"Qel#Sv2o15!kX9p"));
}

// Zero stands for each failure: another code, a missing or non-numeric id, a reply cut short or
// empty. The id 99999999999 does not fit a 32-bit int and gives 0 too, not a wrapped number.
TEST(SaveUploadTexts, UploadReplyGivesTheNewIdOnlyForCodeOne) {
    const struct {
        const char* reply;
        int id;
    } cases[] = {
        {"<?xml version=\"1.0\"?><datas><uploadResult><code>1</code><id>9001</id></uploadResult></datas>", 9001},
        {"<datas><uploadResult><code>0</code><id>9001</id></uploadResult></datas>", 0},
        {"<datas><uploadResult><code>1</code></uploadResult></datas>", 0},
        {"<datas><uploadResult><code>1</code><id>abc</id></uploadResult></datas>", 0},
        {"<datas><uploadResult><code>1</code><id>99999999999</id></uploadResult></datas>", 0},
        {"<datas><uploadResult><code>1</co", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, ParseUploadReply(c.reply)) << c.reply;
}

TEST(SaveUploadTexts, ShareReplyCodesPlainAndGzip) {
    const std::string yes = "<datas><code><![CDATA[1]]></code><msg><![CDATA[待审核]]></msg></datas>";
    const std::string no = "<datas><code><![CDATA[0]]></code></datas>";
    EXPECT_TRUE(ShareReplyShared(yes, 65536));
    EXPECT_FALSE(ShareReplyShared(no, 65536));
    EXPECT_FALSE(ShareReplyShared("", 65536));
    EXPECT_TRUE(ShareReplyShared(Gzip(yes), 65536));
    EXPECT_FALSE(ShareReplyShared(Gzip(no), 65536));
    // Twenty bytes hold the ten-byte gzip header and only the start of the data, so an incomplete
    // stream counts as not shared.
    EXPECT_FALSE(ShareReplyShared(Gzip(yes).substr(0, 20), 65536));
    // The second argument limits the unpacked size. The 100000 blanks pack into little but unpack
    // past 65536, so the reply is refused although its code is 1.
    EXPECT_FALSE(ShareReplyShared(Gzip(std::string(100000, ' ') + yes), 65536));
}
