// The readers of adb, aapt and agent texts and the statistics line, on
// recorded outputs.
#include "adb/adb_texts.h"
#include "agent/agent_protocol.h"
#include "adb/badging_text.h"
#include "statistics/download_statistics.h"
#include "install/install_rules.h"
#include "statistics/statistics_event.h"

#include <gtest/gtest.h>

using namespace qel_phone_link;

namespace {

// Binary units, since the df and size readers return bytes: "1K" is 1024, not 1000.
const uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;

TEST(AdbErrorText, ClassesByFirstPatternAndStickyTimeOut) {
    // Some texts fit several patterns, so the order of the checks decides. The second one also
    // holds "device not found" but must count as a protocol failure (5), and a full disk must give
    // 20 although the text begins with "failed to copy" (6). Text that fits no pattern leaves
    // lastError as it was.
    const struct {
        const char* text;
        int errorClass;
        int lastError;
    } cases[] = {
        {"error: device not found\r\n", kAdbDeviceNotFound, 1001},
        {"protocol failure ... device not found", kAdbProtocolFailure, 5},
        {"failed to copy 'a' to 'b': No space left on device", kAdbNoSpace, 20},
        {"error: more than one device and emulator\r\n", kAdbMoreThanOne, 1005},
        {"failed to copy 'a' to '/x': Permission denied", kAdbFailedToCopy, 6},
        {"something else", kAdbNoError, -1},
        {"", kAdbNoError, -1},
    };
    for (const auto& c : cases) {
        // A fresh -1 for each case, because the classifier writes lastError only when it
        // recognises the text.
        int lastError = -1;
        EXPECT_EQ(c.errorClass, ClassifyAdbStderr(c.text, lastError)) << c.text;
        EXPECT_EQ(c.lastError, lastError) << c.text;
    }
    // An idle timeout recorded earlier outranks the text: adb's complaint would otherwise give
    // 1001 and hide the real cause.
    int lastError = kAdbLastErrorIdleTimeout;
    EXPECT_EQ(kAdbTimedOut, ClassifyAdbStderr("error: device not found", lastError));
    EXPECT_EQ(kAdbLastErrorIdleTimeout, lastError);
}

TEST(AdbCommandLine, ProgramPathIsQuoted) {
    // The program part ends at ".exe", so the blank inside "Program Files" does not split it; the
    // arguments after it stay unquoted.
    EXPECT_EQ(L"\"C:\\Program Files\\Qel\\drv\\qel_adb.exe\" shell df",
              QuoteProgramPath(L"C:\\Program Files\\Qel\\drv\\qel_adb.exe shell df"));
    // The extension is matched in either case, and a command without arguments is quoted as well.
    EXPECT_EQ(L"\"C:\\a b\\aapt.EXE\"", QuoteProgramPath(L"C:\\a b\\aapt.EXE"));
    // A path already in quotes is left alone, and the ".exe" inside the later argument must not be
    // taken for the program's end.
    EXPECT_EQ(L"\"C:\\x\\qel_adb.exe\" install -r \"C:\\y.exe z\"",
              QuoteProgramPath(L"\"C:\\x\\qel_adb.exe\" install -r \"C:\\y.exe z\""));
}

TEST(AdbDevices, StatesSerialAndLastError) {
    // Daemon notices before the heading are skipped. A tab, not a blank, parts the serial from its
    // state, so "serial with blank" survives whole. The serial is given for a single ready device;
    // with two there is no telling which is meant and it stays empty. Output without the heading
    // counts as a failure of adb itself and leaves lastError at -1.
    const struct {
        const char* output;
        int state;
        const char* serial;
        int lastError;
    } cases[] = {
        {"List of devices attached \r\n\r\n", kDeviceNone, "", 1001},
        {"* daemon not running. starting it now on port 5037 *\r\n* daemon started successfully *\r\n"
         "List of devices attached \r\n4df1e80e3cd26ff3\tdevice\r\n\r\n",
         kDeviceOne, "4df1e80e3cd26ff3", -1},
        {"List of devices attached\nserial with blank\tdevice\n", kDeviceOne, "serial with blank", -1},
        {"List of devices attached \r\n4df1\tdevice\r\nemulator-5554\tdevice\r\n\r\n", kDeviceSeveral, "", 1005},
        {"List of devices attached \r\n4df1\toffline\r\n\r\n", kDeviceOffline, "", 1003},
        {"List of devices attached \r\nerror: protocol fault (no status)\r\n", kDeviceProtocolFault, "", 1006},
        {"error: cannot connect to daemon\r\n", kDeviceAdbFailed, "", -1},
    };
    for (const auto& c : cases) {
        std::string serial;
        int lastError = -1;
        // Starts as true so that the check below proves the parser clears it.
        bool daemonFailed = true;
        EXPECT_EQ(c.state, ParseDevicesOutput(c.output, serial, lastError, daemonFailed)) << c.output;
        EXPECT_EQ(c.serial, serial) << c.output;
        EXPECT_EQ(c.lastError, lastError) << c.output;
        EXPECT_FALSE(daemonFailed);
    }
    std::string serial;
    int lastError = -1;
    bool daemonFailed = false;
    // The state is the same as for "cannot connect to daemon"; the separate flag is what tells a
    // daemon that failed to start from other adb failures.
    EXPECT_EQ(kDeviceAdbFailed,
              ParseDevicesOutput("* daemon not running. *\r\n* failed to start daemon *\r\n", serial, lastError,
                                 daemonFailed));
    EXPECT_TRUE(daemonFailed);
}

TEST(AdbProperties, LinesNamesAndNumbers) {
    // The shell reader passes over the daemon notice, which adb may print before the command's own
    // answer.
    EXPECT_EQ("320", ShellFirstLine("* daemon started successfully *\r\n320\r\n"));
    EXPECT_EQ("exynos4", ShellFirstLine("exynos4\n"));
    EXPECT_EQ("", ShellFirstLine("\r\n"));
    EXPECT_EQ("GT-I9300", AdbFirstLine("GT-I9300\r\n"));

    // The brand goes in front of the model unless the model already carries it or the brand is
    // "unknown". Without a model there is no name at all, even when the brand is known.
    EXPECT_EQ("samsung GT-I9300", DeviceNameFrom("samsung", "GT-I9300"));
    EXPECT_EQ("Xiaomi MI 2", DeviceNameFrom("Xiaomi", "Xiaomi MI 2"));
    EXPECT_EQ("MI 2", DeviceNameFrom("unknown", "MI 2"));
    EXPECT_EQ("", DeviceNameFrom("samsung", ""));

    EXPECT_EQ(17, SdkLevelFrom("17"));
    // Level 0 stands for not known, so an empty answer or an error text gives a number that
    // callers can test.
    EXPECT_EQ(0, SdkLevelFrom(""));
    EXPECT_EQ(0, SdkLevelFrom("error"));

    // A missing IMEI or address is the text "-1", not an empty string; code that sends or compares
    // these values has to expect it.
    EXPECT_EQ(L"356938035643809",
              ImeiFrom(L"Phone Subscriber Info:\r\n  Phone Type = GSM\r\n  Device ID = 356938035643809\r\n"));
    EXPECT_EQ(L"-1", ImeiFrom(L"Phone Subscriber Info:\r\n  Phone Type = GSM\r\n"));
    EXPECT_EQ(L"-1", ImeiFrom(L""));
    EXPECT_EQ(L"5c:0a:5b:12:34:56", WlanMacFrom(L"5c:0a:5b:12:34:56\r\n"));
    // The shell's error message arrives as ordinary output and even contains a colon, so the
    // reader has to check the shape of the address.
    EXPECT_EQ(L"-1", WlanMacFrom(L"/sys/class/net/wlan0/address: No such file or directory\r\n"));
    EXPECT_EQ(L"-1", WlanMacFrom(L""));
}

TEST(AdbDf, ThreeLayouts) {
    // In this layout the numbers are bare 1K blocks and the mount point comes last: 800 blocks are
    // 800 * 1024 bytes.
    const std::string blocks =
        "Filesystem           1K-blocks      Used Available Use% Mounted on\r\n"
        "tmpfs                   522240        48    522192   1% /dev\r\n"
        "/dev/block/mmcblk0p12       800       200       600  25% /data\r\n";
    EXPECT_EQ(800 * kKiB, ParseDfTotal(blocks, "/data"));
    EXPECT_EQ(600 * kKiB, ParseDfFree(blocks, "/data"));
    // A mount point that is not listed gives 0, the same value as an unreadable size.
    EXPECT_EQ(0u, ParseDfTotal(blocks, "/sdcard"));

    // Here the mount point comes first and sizes carry a unit letter. No row is called /sdcard;
    // its 14 GiB are found under /mnt/sdcard.
    const std::string size =
        "Filesystem             Size   Used   Free   Blksize\r\n"
        "/dev                   510.0M  48.0K 510.0M   4096\r\n"
        "/data                  900M   100M   800M   512\r\n"
        "/mnt/sdcard/.android_secure 14.0G 4.0G 10.0G 4096\r\n"
        "/mnt/sdcard             14.0G   4.0G  10.0G   4096\r\n";
    EXPECT_EQ(900 * kMiB, ParseDfTotal(size, "/data"));
    EXPECT_EQ(800 * kMiB, ParseDfFree(size, "/data"));
    EXPECT_EQ(14 * kGiB, ParseDfTotal(size, "/sdcard"));
    EXPECT_EQ(10 * kGiB, ParseDfFree(size, "/sdcard"));

    // Fractions are scaled first and then cut to whole bytes: 10.9 * 2^30 = 11703785881.6 gives
    // 11703785881. The expected value is computed the same way, so rounding in the parser would
    // fail here.
    const std::string wide =
        "Filesystem               Size     Used     Free   Blksize\r\n"
        "/data                   10.9G     2.9G     8.0G   4096\r\n";
    EXPECT_EQ(static_cast<uint64_t>(10.9 * kGiB), ParseDfTotal(wide, "/data"));
    EXPECT_EQ(8 * kGiB, ParseDfFree(wide, "/data"));

    // The oldest-looking layout is a sentence: a colon follows the mount point, and the words
    // "total" and "available" mark the numbers.
    const std::string sentence =
        "/dev: 522240K total, 48K used, 522192K available (block size 4096)\r\n"
        "/data: 900K total, 100K used, 800K available (block size 4096)\r\n";
    EXPECT_EQ(900 * kKiB, ParseDfTotal(sentence, "/data"));
    EXPECT_EQ(800 * kKiB, ParseDfFree(sentence, "/data"));
}

TEST(AdbDf, SizeTexts) {
    EXPECT_EQ(static_cast<uint64_t>(1.5 * kGiB), ParseSizeText("1.5G"));
    EXPECT_EQ(512 * kKiB, ParseSizeText("512K"));
    EXPECT_EQ(900 * kMiB, ParseSizeText("900M"));
    // A size needs its unit letter; a bare number such as 4096 gives 0 and is not taken as bytes.
    EXPECT_EQ(0u, ParseSizeText("4096"));
    EXPECT_EQ(0u, ParseSizeText(""));
}

TEST(AgentVersion, DumpsysVersionCode) {
    int code = 0;
    EXPECT_TRUE(AgentVersionCodeFrom("  Package [com.tobrelin.market]\r\n    versionCode=429 targetSdk=17\r\n", code));
    EXPECT_EQ(429, code);
    // The digits alone are not enough: here no Package line precedes them and nothing follows
    // them, so the reader reports failure.
    EXPECT_FALSE(AgentVersionCodeFrom("    versionCode=429", code));
    EXPECT_FALSE(AgentVersionCodeFrom("Permissions:\r\n\r\n", code));
}

// Names may hold ASCII letters, digits, dots and underscores. Blanks, quotes, slashes and
// semicolons are refused because they would change the meaning of a command line or a path, and
// the empty name is refused too. The narrow and wide overloads must agree.
TEST(PackageNames, OnlyAndroidCharacters) {
    EXPECT_TRUE(IsPackageName(std::string("com.tobrelin.market")));
    EXPECT_TRUE(IsPackageName(std::wstring(L"a_b.C9")));
    for (const char* bad : {"", "com.x y", "com.x\"", "..\\..\\x", "a/b", "a;rm"}) {
        EXPECT_FALSE(IsPackageName(std::string(bad))) << bad;
    }
    EXPECT_FALSE(IsPackageName(std::wstring(L"游戏")));
    EXPECT_TRUE(IsQuotablePhonePath("/sdcard/Android/data/com.example.game"));
    // A double quote, dollar sign, backquote and backslash keep their special meaning inside
    // double quotes in a shell, so quoting the path would not be enough; a line break is refused
    // as well.
    for (const char* bad : {"", "/sdcard/\"x", "/sdcard/$HOME", "/sdcard/`id`", "/sdcard\\x", "/a\nb"}) {
        EXPECT_FALSE(IsQuotablePhonePath(bad)) << bad;
    }
}

TEST(AaptBadging, LabelVersionIconAndMissingKeys) {
    // The application line has an empty label, so the label comes from the launchable activity,
    // with the "?" dropped. The activity's empty icon must not replace the one already found. The
    // five keys are package name, version code, version name, label and icon.
    const std::wstring output =
        L"package: name='com.example.game' versionCode='12' versionName='1.2'\r\n"
        L"application-label:'Game'\r\n"
        L"application: label='' icon='res/drawable/icon.png'\r\n"
        L"launchable-activity: name='com.example.game.Main'  label='示例?游戏' icon=''\r\n";
    ApkBadging badging;
    EXPECT_TRUE(ParseApkBadging(output, badging));
    EXPECT_EQ(L"示例游戏", badging.label);
    EXPECT_EQ(L"com.example.game", badging.packageName);
    EXPECT_EQ(L"1.2", badging.versionName);
    EXPECT_EQ(12, badging.versionCode);
    EXPECT_EQ(L"res/drawable/icon.png", badging.icon);
    EXPECT_EQ(5, badging.keysTaken);

    // The label has 30 characters; a long one is shortened to its first 23 plus "...", which makes
    // 26.
    EXPECT_TRUE(ParseApkBadging(L"package: name='p' versionCode='1' versionName='1'\r\n"
                                L"application: label='ABCDEFGHIJKLMNOPQRSTUVWXYZ0123' icon='i.png'\r\n",
                                badging));
    EXPECT_EQ(L"ABCDEFGHIJKLMNOPQRSTUVW...", badging.label);

    // The same object is reused on purpose: a failed parse must not leave the count of the one
    // before.
    EXPECT_FALSE(ParseApkBadging(L"ERROR: dump failed because no AndroidManifest.xml found\r\n", badging));
    EXPECT_EQ(0, badging.keysTaken);
    // Without a package line the result is false, yet the label and icon found are kept, which
    // makes two keys. A versionName standing on its own line is not taken.
    EXPECT_FALSE(ParseApkBadging(L"application: label='X' icon='i.png'\r\nversionName='2'\r\n", badging));
    EXPECT_EQ(L"X", badging.label);
    EXPECT_EQ(L"", badging.packageName);
    EXPECT_EQ(2, badging.keysTaken);
}

TEST(AgentRequest, LinesAndExplicitEvent) {
    EXPECT_EQ("{\"event\":\"getAppList\",\"content\":\"0\"}\r\n", AgentRequestLine(AgentEvent::kGetAppList, "0"));
    // Quotes, backslashes and control characters in the content are escaped; a raw carriage return
    // would otherwise look like the start of the line end that closes the request.
    EXPECT_EQ("{\"event\":\"pushGsvFile\",\"content\":\"a\\\"b\\\\c\\u000d\"}\r\n",
              AgentRequestLine(AgentEvent::kPushGsvFile, "a\"b\\c\r"));
    std::string content;
    // A content that names another event does not choose it.
    EXPECT_EQ(AgentEvent::kGetGsvFile,
              AgentRequestEvent(AgentRequestLine(AgentEvent::kGetGsvFile, "getAppList reboot"), &content));
    EXPECT_EQ("getAppList reboot", content);
    // A bare event name without JSON is accepted as a request too.
    EXPECT_EQ(AgentEvent::kGetAppIcon, AgentRequestEvent("getAppIcon", &content));
    // The event must match a whole name: "getApp" is no event, and neither the content nor a name
    // inside other text is used in its place.
    EXPECT_EQ(AgentEvent::kNone, AgentRequestEvent("{\"event\":\"getApp\",\"content\":\"getAppList\"}\r\n"));
    EXPECT_EQ(AgentEvent::kNone, AgentRequestEvent("{\"content\":\"getAppList\"}"));
    EXPECT_EQ(AgentEvent::kNone, AgentRequestEvent("say getAppList"));
}

TEST(AgentReply, ResultCodes) {
    EXPECT_EQ(1, AgentResultCode("{\"code\":1,\"content\":\"\"}"));
    // A code of 10 is read as 1, while negative codes are read with all their digits.
    EXPECT_EQ(1, AgentResultCode("{\"code\":10}"));
    EXPECT_EQ(-13, AgentResultCode("{\"code\":-13,\"content\":\"\"}"));
    EXPECT_EQ(-999, AgentResultCode("{\"code\":-999}"));
    // 2 stands for a reply without a readable code; a key that lacks its opening quote counts as
    // missing.
    EXPECT_EQ(2, AgentResultCode("{\"status\":1}"));
    EXPECT_EQ(2, AgentResultCode("code\":1"));
    // Success turns into 0 here, so a caller can treat a nonzero value as the reason for the
    // failure.
    EXPECT_EQ(0, AgentFailureCode("{\"code\":1}"));
    EXPECT_EQ(-12, AgentFailureCode("{\"code\":-12}"));
}

TEST(AgentReply, PhoneInfo) {
    // Each value has a flag that says whether the caller should overwrite what it holds. The
    // position in the array names the field: 0 is the brand, 2 the processor, 12 the card's total.
    PhoneInfoUpdate update = ParsePhoneInfoReply(
        "{\"code\":1,\"content\":[{\"brand\":\"samsung\",\"model\":\"GT-I9300\",\"memory\":1024,"
        "\"cpu\":\"\xe5\xa4\x84\xe7\x90\x86\xe5\x99\xa8\"}]}");
    EXPECT_TRUE(update.answered);
    EXPECT_TRUE(update.set[0]);
    EXPECT_EQ("samsung", update.values[0]);
    EXPECT_EQ("\xe5\xa4\x84\xe7\x90\x86\xe5\x99\xa8", update.values[2]);
    EXPECT_FALSE(update.set[4]);  // not a string: unchanged
    EXPECT_FALSE(update.set[3]);
    EXPECT_TRUE(update.set[12]);  // sdcardTotal missing: emptied
    EXPECT_EQ("", update.values[12]);

    // A reply cut off in the middle still counts as answered, while a well-formed one whose
    // content is plain text, such as "busy", does not.
    EXPECT_TRUE(ParsePhoneInfoReply("{\"code\":1,\"content\":[{\"bra").answered);
    EXPECT_FALSE(ParsePhoneInfoReply("{\"code\":1,\"content\":\"busy\"}").answered);
    EXPECT_TRUE(ParsePhoneInfoReply("{\"code\":1}").set[15]);
}

TEST(AgentReply, AppList) {
    // The first element has each field in its expected type; the second has a size above
    // 2147483647, a whole-number date and a numeric version name, to show how each reader takes
    // another type.
    const std::vector<_tagTaskInfo> rows = ParseAppListReply(
        "{\"code\":1,\"content\":[{\"appName\":\"\xe7\xa4\xba\xe4\xbe\x8b\",\"appSize\":52428800,"
        "\"appInstallDate\":12.5,\"appType\":0,\"packageName\":\"com.example.game\",\"isGame\":true,"
        "\"verCode\":12,\"verName\":\"1.2\",\"packageRemotePath\":[\"/sdcard/x\"]},"
        "{\"appName\":\"B\",\"appSize\":3000000000,\"appInstallDate\":1370000000,\"verName\":5}]}");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(CString(L"示例"), rows[0].name);
    EXPECT_EQ(52428800, rows[0].size);
    EXPECT_EQ(52428800, rows[0].sortSize);
    // The text form is cut to whole seconds, 12.5 to "12", while installTime keeps the fraction.
    EXPECT_EQ(CString(L"12"), rows[0].installTimeText);
    EXPECT_DOUBLE_EQ(12.5, rows[0].installTime);
    EXPECT_EQ(CString(L"0"), rows[0].type);
    EXPECT_EQ(CString(L"com.example.game"), rows[0].packageName);
    EXPECT_EQ(CString(L"1"), rows[0].isGame);
    EXPECT_EQ(12, rows[0].versionCode);
    EXPECT_EQ(CString(L"1.2"), rows[0].versionName);
    // An unsigned size is read by no key; an element lacks what it does not send.
    EXPECT_EQ(0, rows[1].size);
    EXPECT_EQ(CString(L"1370000000"), rows[1].installTimeText);
    // The number is read from a value with a fraction; a whole number fills the text form and
    // leaves this at 0.
    EXPECT_DOUBLE_EQ(0.0, rows[1].installTime);
    EXPECT_EQ(CString(L"5"), rows[1].versionName);
    EXPECT_EQ(CString(L""), rows[1].packageName);

    // Broken JSON, a bare array and a content that is no array all give an empty list, so callers
    // cannot tell them from a phone without apps.
    EXPECT_TRUE(ParseAppListReply("{\"code\":1,\"content\":[{\"appName\":").empty());
    EXPECT_TRUE(ParseAppListReply("[1,2]").empty());
    EXPECT_TRUE(ParseAppListReply("{\"content\":{}}").empty());
}

TEST(AgentReply, WholeFiles) {
    // The length is given because the data holds zero bytes, at which a plain literal would end.
    // The 24 bytes are the 8-byte signature, filler, an empty IEND chunk and its checksum.
    const std::string png("\x89PNG\r\n\x1a\n....\0\0\0\0IEND\xae\x42\x60\x82", 24);
    EXPECT_TRUE(IsCompletePng(png, png));
    // The first argument is the file's beginning, the second its end. Cutting at 20 bytes keeps
    // the IEND name but loses the checksum, so the picture is not complete.
    EXPECT_FALSE(IsCompletePng(png, png.substr(0, 20)));
    EXPECT_FALSE(IsCompletePng("{\"code\":-999}", "{\"code\":-999}"));
    // The zip end record is 22 bytes long, and its last two give the length of a comment that
    // follows, here 2.
    const std::string end("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\0", 22);
    // The two bytes "ok" are the announced comment; without them the archive counts as cut off,
    // although its end record is there.
    EXPECT_TRUE(IsCompleteZip("PK\x03\x04 data" + end + "ok"));
    EXPECT_FALSE(IsCompleteZip("PK\x03\x04 data" + end));
    EXPECT_FALSE(IsCompleteZip("PK\x03\x04 data"));
}

TEST(StatisticsLine, FieldsKeepTheirPlaces) {
    qel_saves::StatisticsEvent event;
    ASSERT_TRUE(qel_saves::SplitStatisticsLine("404+a++b", event));
    EXPECT_EQ("404", event.number);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"", L"b"}), event.fields);
    // The line's bytes are GBK and come out as wide text. The plus at the end opens one more
    // field, which is empty.
    ASSERT_TRUE(qel_saves::SplitStatisticsLine("402+\xca\xd6\xbb\xfa+", event));  // GBK 手机
    EXPECT_EQ((std::vector<std::wstring>{L"手机", L""}), event.fields);
    // A line needs a number and at least one plus after it; "+a+b" has fields but no number.
    for (const char* nothing : {"", "404", "+a+b", "+++"}) {
        EXPECT_FALSE(qel_saves::SplitStatisticsLine(nothing, event)) << nothing;
    }
    // The query uses other rules than the line: fields are joined by the byte 01, text is UTF-8,
    // and a blank becomes %20. The empty field leaves two joints side by side, so later fields
    // keep their places.
    EXPECT_EQ("?number=404&content=a%01%01b%20c%01%E6%89%8B",
              qel_saves::StatisticsQuery("404", {L"a", L"", L"b c", L"手"}));
}

// A game name, a phone name or an address may hold "+" (and "%"): each
// reaches the service whole, in its own place.
TEST(StatisticsLine, AFieldsOwnPlusStaysInThatField) {
    InstallStatistics stat;
    stat.packageName = "com.a+b";
    // This looks escaped already. It has to come back as typed and not as "1.0+", which works only
    // if the line escapes the percent sign as well as the plus.
    stat.versionName = "1.0%2B";
    stat.result = "successsful";
    std::string props[11];
    props[1] = "Pix+ 4";
    qel_saves::StatisticsEvent event;
    ASSERT_TRUE(qel_saves::SplitStatisticsLine(InstallStatisticsLine(stat, props), event));
    // The event number is split off first, so these positions count from the field after it; a
    // field added in the middle of the line would shift those behind it.
    ASSERT_EQ(25u, event.fields.size());
    EXPECT_EQ(L"Pix+ 4", event.fields[4]);
    EXPECT_EQ(L"com.a+b", event.fields[14]);
    EXPECT_EQ(L"1.0%2B", event.fields[17]);
    EXPECT_EQ(L"successsful", event.fields[21]);

    // The first entry becomes the number and the rest the fields. Splitting undoes the line's
    // escaping, and the query then applies its own, so the plus arrives as %2B and not as a doubly
    // escaped %252B.
    const std::string line = StatisticsLine({L"404", L"http://h/a+b.apk", L"", L"名+字"});
    ASSERT_TRUE(qel_saves::SplitStatisticsLine(line, event));
    EXPECT_EQ((std::vector<std::wstring>{L"http://h/a+b.apk", L"", L"名+字"}), event.fields);
    EXPECT_EQ("?number=404&content=http%3A%2F%2Fh%2Fa%2Bb.apk%01%01%E5%90%8D%2B%E5%AD%97",
              qel_saves::StatisticsQuery(event.number, event.fields));
    // Fields without "+" or "%" keep their bytes.
    EXPECT_EQ("404+a++b c+\xca\xd6", StatisticsLine({L"404", L"a", L"", L"b c", L"手"}));
}

}  // namespace
