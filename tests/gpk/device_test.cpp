// The adb runner and the device queries against the simulated phone: device
// states and their texts, property answers behind adb's daemon lines, the
// three df layouts, the reader's time-out and busy wait, and the receiver
// hook.
#include "QelGpk.h"
#include "support/test_process.h"
#include "phone_session.h"

#include <gtest/gtest.h>

using qel_test::Utf8;

namespace {

using Calls = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

// A failed query gives "(none)", which no test expects as a model, so it can't be mistaken for an
// empty answer.
std::string Model() {
    char model[64] = {};
    return GetDeviceProductModel(model, sizeof model) ? model : "(none)";
}

// Connects through the library and returns the texts it showed.
Texts Connect(unsigned& result, QelStatusCallBack status = nullptr) {
    // Texts of an earlier connection would otherwise lead the returned list, which the tests
    // compare as a whole.
    CallBackTexts().clear();
    QelInstallCallBack request;
    request.messageProc = RecordText;
    request.statusProc = status;
    result = ConnectPhoneUsingWdj(&request, nullptr);
    return CallBackTexts();
}


}  // namespace

// Each row is a cable state and a mode of adb's device list. When adb already gives a clear
// answer, the text follows at once; the two rows that show the "trying to connect" text go on to a
// further attempt.
TEST(DeviceState, EachStateShowsItsText) {
    const std::wstring checking = L"正在检查手机连接...";
    struct Case {
        const char* usb;
        const char* mode;
        unsigned result;
        Texts texts;
        Calls calls;
    } cases[] = {
        {"ready", "normal", 1, {checking}, {"devices"}},
        {"ready", "offline", 0, {checking, L"4.2.2及以上版本系统，点击手机屏幕“确定”键。"}, {"devices"}},
        {"ready", "two", 0, {checking, L"不支持多部手机连接，请只连接一部手机"}, {"devices"}},
        {"ready", "protocol_fault", 0, {checking, L"连接手机失败，请重启手机重新连接"}, {"devices"}},
        // Not on the cable: the engine is asked, but sees no phone either.
        {"unplugged", "normal", 0, {checking, L"正在尝试连接您的手机，请稍候...", L"连接错误：未连接手机！查看失败原因"},
         {"devices"}},
        // The server does not start: one kill and one more try.
        {"ready", "daemon_fails", 0, {checking, L"正在尝试连接您的手机，请稍候...", L"请检查手机连接或USB连接模式设置"},
         {"devices", "kill-server", "devices"}},
    };
    for (const Case& c : cases) {
        PhoneFolder phone;
        phone.Set("usb", std::string("\"") + c.usb + "\"");
        phone.Set("devices_mode", std::string("\"") + c.mode + "\"");
        unsigned result = 99;
        // Connect fills result while this check is evaluated, so the check of result has to stand
        // after it.
        EXPECT_EQ(c.texts, Connect(result)) << c.usb << " " << c.mode;
        EXPECT_EQ(c.result, result) << c.mode;
        // The adb lines are read before QelADBConnect is called, so that commands of its own are
        // not counted with those of the connection.
        EXPECT_EQ(c.calls, AdbCalls(phone)) << c.mode;
        EXPECT_EQ(static_cast<int>(c.result), QelADBConnect()) << c.mode;
    }
}

TEST(DeviceQueries, AnswersComeWithoutDaemonLines) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    // With an empty ro.board.platform the query has to go on to ro.mediatek.platform, which is why
    // "mt6589" is expected below.
    phone.Set("props/ro.board.platform", "\"\"");
    phone.Set("props/ro.mediatek.platform", "\"mt6589\"");
    phone.Set("props/ro.build.version.sdk", "\"17\"");
    // The first command starts adb's daemon, which adb announces first.
    char serial[8] = {};
    // Eight bytes hold seven characters and the closing null. The longer serial number is cut to
    // fit and the call still reports success.
    ASSERT_EQ(1, GetDeviceSerialNumber(serial, sizeof serial));
    EXPECT_STREQ("4df1e80", serial);  // cut to the buffer
    EXPECT_EQ("GT-I9300", Model());
    char platform[32] = {};
    EXPECT_EQ(1, GetDeviceBoardPlatform(platform, sizeof platform));
    EXPECT_STREQ("mt6589", platform);
    EXPECT_EQ(17u, GetDeviceSdkVersion());
    // An answer that is not a number gives 0, not a failure of its own kind.
    phone.Set("props/ro.build.version.sdk", "\"unknown\"");
    EXPECT_EQ(0u, GetDeviceSdkVersion());
    // SDK 16 has a system name with its version, while 17 gets the bare "Android".
    EXPECT_STREQ(L"Android", SDK2OS(17));
    EXPECT_STREQ(L"Android 4.1.1", SDK2OS(16));
    char untouched[16] = "keep";
    phone.Set("usb", "\"unplugged\"");
    // A failed query leaves the caller's buffer as it was, so callers must go by the return value
    // and not by the text.
    EXPECT_EQ(0, GetDeviceRilIMEI(untouched, sizeof untouched));
    EXPECT_STREQ("keep", untouched);
}

// The same two sizes are put into each layout and must come back to the byte: 1.5 * 1024^3 is
// 1610612736 and 768 * 1024^2 is 805306368.
TEST(DeviceQueries, FreeSpaceInEveryDfLayout) {
    PhoneFolder phone;
    MakeReady(phone);
    phone.Set("storage/data_free", "1610612736");   // 1.5G
    phone.Set("storage/sdcard_free", "805306368");  // 768.0M
    for (const char* layout : {"blocks", "size", "size_wide", "words"}) {
        phone.Set("df_layout", std::string("\"") + layout + "\"");
        // Both sizes start at 1 inside the loop, so neither the last layout's values nor an
        // untouched variable can pass.
        unsigned long long data = 1, card = 1;
        ASSERT_EQ(1, GetDeviceAvailableSize(data, card)) << layout;
        EXPECT_EQ(1610612736ULL, data) << layout;
        EXPECT_EQ(805306368ULL, card) << layout;
    }
}

// A child blocks when it writes to a full pipe that nobody reads. A runner that drained only the
// output stream, or waited for the exit before reading, would hang here.
TEST(AdbRunner, OutputOnBothStreamsNeverStallsTheChild) {
    PhoneFolder phone;
    MakeReady(phone);
    // More error text than a pipe holds, after the answer.
    phone.Set("faults/-", "{\"match\":\"ro.product.model\",\"stdout\":\"GT-I9300\\r\\n\",\"stderr\":\"" +
                              std::string(70000, 'e') + "\"}");
    EXPECT_EQ("GT-I9300", Model());
    EXPECT_EQ(Calls({"shell getprop ro.product.model"}), AdbCalls(phone));
}

TEST(AdbRunner, TimeOutEndsOnlyItsOwnCommand) {
    PhoneFolder phone;
    MakeReady(phone);
    // The command stays silent for ten minutes, far beyond the five seconds set below, so only the
    // runner's own limit can end the query in time.
    phone.Set("faults/-", "{\"match\":\"get-serialno\",\"silent_ms\":600000}");
    ScopedVariable idle(L"QEL_GPK_QUERY_IDLE_MS", L"5000");
    char serial[32] = {};
    EXPECT_EQ(0, GetDeviceSerialNumber(serial, sizeof serial));
    EXPECT_TRUE(qel_test::ChildrenEnd(L"qel_adb.exe", 10000)) << "the silent adb is left running";
    EXPECT_EQ("GT-I9300", Model());
    // The time-out is followed by a kill-server, and the model query then works as usual; the
    // timed-out command itself is not repeated.
    EXPECT_EQ(Calls({"get-serialno", "kill-server", "shell getprop ro.product.model"}), AdbCalls(phone));
}

TEST(AdbRunner, BusyFlagOfAnotherUserDelaysThenYields) {
    PhoneFolder phone;
    MakeReady(phone);
    ScopedVariable round(L"QEL_GPK_BUSY_ROUND_MS", L"10");
    // Nobody clears this flag while the query waits, so the query has to stop waiting by itself.
    // The rounds of 10 ms keep that wait short.
    ASSERT_EQ(1, SetAdbRunning(1));
    EXPECT_EQ(1, GetAdbRunning());
    EXPECT_EQ("GT-I9300", Model());
    // The query that went ahead leaves the flag cleared, although it was set by someone else.
    EXPECT_EQ(0, GetAdbRunning());
}

// There is one place for a receiver. Null is refused, and so is a second window until the first is
// unregistered; the last registration shows that the place is free again.
TEST(ReceiverHook, OneWindowGetsTheDeviceNotice) {
    PhoneFolder phone;
    MakeReady(phone);
    ReceiverWindow window, other;
    EXPECT_EQ(0, RegisterReceiverHook(nullptr));
    ASSERT_EQ(1, RegisterReceiverHook(window.Handle()));
    EXPECT_EQ(0, RegisterReceiverHook(other.Handle()));
    EXPECT_EQ(window.Handle(), GetMessageReceiver());
    // WM_USER is 1024, so this is WM_USER + 16, one above the device notice expected below.
    // Without a receiver the number is 0.
    EXPECT_EQ(1040u, GetApkUpdateMessage());
    EXPECT_EQ(1u, window.Run([] { return static_cast<unsigned>(QelWaitForDevice(nullptr)); }));
    EXPECT_EQ(std::vector<UINT>({WM_USER + 15}), window.notices);
    UnRegisterReceiverHook();
    EXPECT_EQ(nullptr, GetMessageReceiver());
    EXPECT_EQ(0u, GetApkUpdateMessage());
    EXPECT_EQ(1, RegisterReceiverHook(other.Handle()));
    // The registration belongs to the whole process, so it is taken back before the window goes,
    // or a later test would find the place occupied.
    UnRegisterReceiverHook();
}
