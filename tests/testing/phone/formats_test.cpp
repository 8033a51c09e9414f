// The simulated phone's pure parts: command lines, the texts the doubles
// print, the agent's replies and the control commands.
#include "adb_output.h"
#include "agent_answer.h"
#include "command_line.h"
#include "phone_control.h"
#include "phone_state.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qel_phone;

namespace {

// Parses one JSON text for the tests below. A parse error records a non-fatal failure that shows
// the text, and the caller still gets a value back, so later checks in the same test can fail as a
// consequence.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// The line of a text that holds the needle.
std::string LineWith(const std::string& text, const std::string& needle) {
    // The first occurrence decides, so a needle found on several lines yields the earliest one.
    size_t at = text.find(needle);
    if (at == std::string::npos) return {};
    size_t start = text.rfind('\n', at);
    // The search backwards finds no line break when the needle is on the first line, which then
    // starts at 0. Otherwise the start is one past the '\n'.
    start = start == std::string::npos ? 0 : start + 1;
    // The end is searched from the needle on. Without a closing "\r\n" the count becomes huge and
    // substr stops at the end of the text.
    return text.substr(start, text.find("\r\n", at) - start);
}

}  // namespace

TEST(CommandLine, SplitsByRunTimeRules) {
    // The third line reads a\\"b c" d once the C++ escapes are gone: two backslashes before a
    // quote give one backslash, and the quote then opens a quoted part, hence a\b c. A backslash
    // directly before a quote makes it literal, and "" is kept as an empty argument. Single quotes
    // mean nothing at this stage, so the last line reaches the shell splitter unchanged.
    struct Case {
        std::wstring line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L" shell getprop ro.product.model", {L"shell", L"getprop", L"ro.product.model"}},
        {L" install -r \"C:\\a b\\x.apk\"", {L"install", L"-r", L"C:\\a b\\x.apk"}},
        {L" a\\\\\"b c\" d", {L"a\\b c", L"d"}},
        {L" say \\\"hi\\\" \"\"", {L"say", L"\"hi\"", L""}},
        {L" rm -r '/sdcard/it'\\''s'", {L"rm", L"-r", L"'/sdcard/it'\\''s'"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.args, SplitWindowsArgs(c.line));
}

TEST(CommandLine, SkipsProgramQuotedOrNot) {
    const std::wstring program = L"C:\\Program Files\\Qel\\drv\\qel_adb.exe";
    // The blank before the first argument stays in the result, which is why the lines in the
    // splitting test begin with one.
    EXPECT_EQ(L" devices", ArgumentsAfterProgram(L"\"" + program + L"\" devices", program));
    EXPECT_EQ(L" devices", ArgumentsAfterProgram(program + L" devices", program));
    // An unquoted path with a blank in it can't be cut at the first blank, or "files\qel\drv\..."
    // would become an argument. It has to be compared with the known program path, without regard
    // to case.
    EXPECT_EQ(L" devices", ArgumentsAfterProgram(L"c:\\program files\\qel\\drv\\QEL_ADB.EXE devices", program));
    // A short name doesn't match the full path, so here the first blank ends the program.
    EXPECT_EQ(L" devices", ArgumentsAfterProgram(L"qel_adb devices", program));
}

TEST(CommandLine, ShellTextAndWords) {
    // The old client puts arguments with blanks back into double quotes.
    EXPECT_EQ("rm \"/sdcard/a b\" \"\"", JoinArgs({"rm", "/sdcard/a b", ""}));
    struct Case {
        std::string command;
        std::vector<std::string> words;
    } cases[] = {
        {"rm -r '/sdcard/it'\\''s'", {"rm", "-r", "/sdcard/it's"}},
        {"rm \"/sdcard/a b\"", {"rm", "/sdcard/a b"}},
        {"echo \"a\\\"b\\$c\\d\"  x\\ y", {"echo", "a\"b$c\\d", "x y"}},
        {"  ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, SplitShellWords(c.command)) << c.command;
}

TEST(PhonePaths, CanonicalFormAndLocalFiles) {
    // A missing leading slash is supplied, and /mnt/sdcard and /storage/emulated/0 both become
    // /sdcard, so a file has one name whichever alias a command uses.
    EXPECT_EQ("/sdcard/QelBackup/user/1.gsv", CanonicalPhonePath("mnt/sdcard/QelBackup/user/1.gsv"));
    EXPECT_EQ("/sdcard/a", CanonicalPhonePath("/storage/emulated/0//./a/"));
    EXPECT_EQ("/", CanonicalPhonePath(""));
    // A ".." isn't resolved but refused, and the empty string is the sign of refusal. An empty
    // input is different: it means the root.
    EXPECT_EQ("", CanonicalPhonePath("/sdcard/../data"));
    PhoneStore store(L"C:\\phone");
    EXPECT_EQ(L"C:\\phone\\fs\\sdcard\\Android\\obb\\x.obb", store.LocalPath("/mnt/sdcard/Android/obb/x.obb"));
    // A colon has a special meaning in Windows file names, so such a phone path gets no local
    // file.
    EXPECT_EQ(L"", store.LocalPath("/sdcard/a:b"));
    // Fixture names are relative to the store's folder; a parent step or a drive letter gives an
    // empty path instead of a file elsewhere.
    EXPECT_EQ(L"", store.FixturePath("../outside.png"));
    EXPECT_EQ(L"", store.FixturePath("C:\\outside.png"));
    EXPECT_EQ(L"C:\\phone\\icons\\a.png", store.FixturePath("icons/a.png"));
}

TEST(AdbOutput, DevicesByMode) {
    Json::Value state = DefaultPhoneState();
    state["usb"] = "ready";
    const std::string header = "List of devices attached \r\n", serial = state["serial"].asString();
    // The mode can override the usb state: "offline" replaces "device", and "protocol_fault"
    // prints its error even when unplugged. In the long format the emulator's 13 characters and
    // ten blanks make 23 columns. The seven blanks after the default serial are fixed text, so a
    // default serial of another length may need them changed.
    struct Case {
        const char* usb;
        const char* mode;
        bool longFormat;
        std::string text;
    } cases[] = {
        {"ready", "normal", false, header + serial + "\tdevice\r\n\r\n"},
        {"plugged", "normal", false, header + serial + "\tunauthorized\r\n\r\n"},
        {"unplugged", "normal", false, header + "\r\n"},
        {"ready", "offline", false, header + serial + "\toffline\r\n\r\n"},
        {"ready", "two", false, header + serial + "\tdevice\r\nemulator-5554\tdevice\r\n\r\n"},
        {"unplugged", "protocol_fault", false, header + "error: protocol fault (no status)\r\n\r\n"},
        {"ready", "two", true,
         header + serial + "       device product:m0xx model:GT_I9300 device:m0 transport_id:1\r\n" +
             "emulator-5554          device product:m0xx model:GT_I9300 device:m0 transport_id:2\r\n\r\n"},
        {"plugged", "normal", true, header + serial + "       unauthorized transport_id:1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        state["usb"] = c.usb;
        state["devices_mode"] = c.mode;
        EXPECT_EQ(c.text, DevicesText(state, c.longFormat)) << c.usb << " " << c.mode;
    }
}

TEST(AdbOutput, DfLayoutsCarryTheStorage) {
    Json::Value state = DefaultPhoneState();
    // 900 MiB in total with 800 free leaves 100 used. In 1K blocks that is 921600, 819200 and
    // 102400, and 100/900 = 11.1 % is printed as 12%, so the percentage is rounded up.
    state["storage"]["data_total"] = Json::UInt64(900) * 1048576;
    state["storage"]["data_free"] = Json::UInt64(800) * 1048576;
    struct Case {
        const char* layout;
        const char* header;
        const char* dataLine;
    } cases[] = {
        {"blocks", "Filesystem           1K-blocks      Used Available Use% Mounted on\r\n",
         "/dev/block/mmcblk0p12    921600    102400    819200  12% /data"},
        {"size", "Filesystem             Size   Used   Free   Blksize\r\n",
         "/data                900.0M 100.0M 800.0M   4096"},
        {"size_wide", "Filesystem               Size     Used     Free   Blksize\r\n",
         "/data                  900.0M   100.0M   800.0M   4096"},
        {"words", "/dev: ", "/data: 921600K total, 102400K used, 819200K available (block size 4096)"},
    };
    for (const Case& c : cases) {
        state["df_layout"] = c.layout;
        const std::string df = DfText(state);
        // Position 0 means the output begins with this text. The "words" layout has no heading, so
        // its first file system stands there instead.
        EXPECT_EQ(0u, df.find(c.header)) << df;
        // LineWith takes the first "/data", so the data partition must come before any other line
        // containing that text.
        EXPECT_EQ(c.dataLine, LineWith(df, "/data")) << df;
        EXPECT_NE(std::string::npos, df.find("/mnt/sdcard")) << c.layout;
    }
    // An emulated card has no mount of its own, so its line disappears.
    state["card"] = "emulated";
    EXPECT_EQ(std::string::npos, DfText(state).find("/mnt/sdcard"));
}

TEST(AdbOutput, PushProgressAndRate) {
    std::string progress;
    // The chunks are joined before comparing, so the test fixes the text and not where it is
    // split. The 51200 bytes advance in eight steps of 12.5 %, 6400 bytes each.
    for (const std::string& chunk : PushProgress(51200)) progress += chunk;
    EXPECT_EQ("x;12.50;25.00;37.50;50.00;62.50;75.00;87.50;100.00", progress);
    // 51200 bytes are 50 KB, and 50 / 0.040 s gives 1250 KB/s.
    EXPECT_EQ("1250 KB/s (51200 bytes in 0.040s)\r\n", PushRateLine(51200));
    EXPECT_TRUE(PushProgress(0).empty());
    EXPECT_EQ("0 KB/s (0 bytes in 0.001s)\r\n", PushRateLine(0));
}

TEST(AdbOutput, BadgingKeysInParserOrder) {
    Json::Value apk = Parse(R"({"package":"com.x","version_code":12,"version_name":"1.2",
                                "label":"","launch_label":"Game","icon":"res/icon.png"})");
    const std::string text = BadgingText(apk);
    EXPECT_EQ(0u, text.find("package: name='com.x' versionCode='12' versionName='1.2'\r\n"));
    // An empty application label leaves the launchable activity's label as the next "label=".
    size_t application = text.find("application: label='' icon='res/icon.png'");
    ASSERT_NE(std::string::npos, application);
    EXPECT_LT(application, text.find("label='Game'"));
    // "application: label='' " is 22 characters long, so the first "icon='" in the whole text must
    // be the application's own. An icon key printed earlier would fail here.
    EXPECT_EQ(application + 22, text.find("icon='"));
}

TEST(AgentProtocol, RequestLines) {
    AgentRequest request;
    // The line end after the closing brace is accepted and doesn't become part of the content.
    ASSERT_TRUE(ParseAgentRequest("{\"event\":\"getGsvFile\",\"content\":\"com.example.game\"}\r\n", request));
    EXPECT_EQ("getGsvFile", request.event);
    EXPECT_EQ("com.example.game", request.content);
    // Contents are not escaped: a quote inside survives up to the closing "}.
    ASSERT_TRUE(ParseAgentRequest("{\"event\":\"pushGsvFile\",\"content\":\"a\"b.gsv\"}", request));
    EXPECT_EQ("a\"b.gsv", request.content);
    EXPECT_FALSE(ParseAgentRequest("hello", request));
}

TEST(AgentProtocol, RepliesCarryCodesAndTypedKeys) {
    EXPECT_EQ("{\"code\":-13,\"content\":\"\"}", CodeReply(-13));
    const Json::Value state = DefaultPhoneState();
    Json::Value info = Parse(PhoneInfoReply(state));
    EXPECT_EQ(1, info["code"].asInt());
    EXPECT_EQ("samsung", info["content"][0]["brand"].asString());
    // The reply's types matter as well as its values: this size is text, while the application
    // list below sends numbers.
    EXPECT_TRUE(info["content"][0]["romTotal"].isString());

    Json::Value list = Parse(AppListReply(state));
    // A fatal check, because the next lines index into the list.
    ASSERT_EQ(2u, list["content"].size());
    const Json::Value& game = list["content"][1];
    EXPECT_EQ("示例游戏", game["appName"].asString());
    EXPECT_TRUE(game["appSize"].isInt());
    // isInt holds for numbers that fit 32 bits, so a date sent as text or in present-day
    // milliseconds would fail.
    EXPECT_TRUE(game["appInstallDate"].isInt());
    EXPECT_EQ(1, game["isGame"].asInt());
    EXPECT_EQ(12, game["verCode"].asInt());
    EXPECT_EQ("1.2", game["verName"].asString());
    EXPECT_EQ("/sdcard/Android/data/com.example.game", game["packageRemotePath"][0].asString());
}

TEST(PhoneState, FaultsCountDownAndMatchText) {
    Json::Value state = DefaultPhoneState();
    // "match" is looked for inside the command text, and "times" says how often the fault is
    // handed out before it is removed.
    state["faults"].append(Parse(R"({"match":"install","times":2,"install_failure":"X"})"));
    state["faults"].append(Parse(R"({"stderr":"boom"})"));
    // The install fault is first in the list but doesn't match "devices", so the second one is
    // taken. Having no "match" it fits any text, and having no "times" it is used up at once;
    // otherwise the third install below would receive it.
    EXPECT_EQ("boom", TakeFault(state, "faults", "devices")["stderr"].asString());
    EXPECT_EQ("X", TakeFault(state, "faults", "install -r a.apk")["install_failure"].asString());
    EXPECT_EQ("X", TakeFault(state, "faults", "install -r a.apk")["install_failure"].asString());
    EXPECT_TRUE(TakeFault(state, "faults", "install -r a.apk").isNull());
    EXPECT_EQ(0u, state["faults"].size());
}

TEST(ControlCommands, ChangeTheStateOrNothing) {
    Json::Value state = DefaultPhoneState();
    std::string text;
    EXPECT_TRUE(ApplyControl({"plug"}, state, text));
    EXPECT_EQ("plugged", state["usb"].asString());
    EXPECT_TRUE(ApplyControl({"set", "props/ro.product.model", "MI 2"}, state, text));
    // The value is read as JSON where possible, so -14 is stored as a number, while "MI 2" above
    // isn't valid JSON and is stored as text.
    EXPECT_TRUE(ApplyControl({"set", "packages/1/save_code", "-14"}, state, text));
    // "-" as the last path step appends to the array. The default state has two packages, so the
    // new one gets index 2. Slashes inside the value don't count as path steps.
    EXPECT_TRUE(ApplyControl({"set", "packages/-", R"({"name":"a/../b"})"}, state, text));
    EXPECT_TRUE(ApplyControl({"get", "props/ro.product.model"}, state, text));
    EXPECT_EQ("MI 2\n", text);
    EXPECT_EQ(-14, state["packages"][1]["save_code"].asInt());
    EXPECT_EQ("a/../b", state["packages"][2]["name"].asString());
    EXPECT_TRUE(ApplyControl({"agent-fault", R"({"mode":"close"})"}, state, text));
    EXPECT_EQ("close", state["agent_faults"][0]["mode"].asString());

    // A full copy to compare with after the refused commands. Json::Value's non-const operator[]
    // creates missing members, so a careless lookup of props/none or packages/9 would leave a null
    // behind and show up here.
    const Json::Value before = state;
    // Unlike "set", "fault" doesn't fall back to plain text.
    EXPECT_FALSE(ApplyControl({"fault", "not json"}, state, text));
    EXPECT_FALSE(ApplyControl({"set", "packages/9/name", "x"}, state, text));
    EXPECT_FALSE(ApplyControl({"get", "props/none"}, state, text));
    EXPECT_FALSE(ApplyControl({"jump"}, state, text));
    EXPECT_EQ(before, state);
}
