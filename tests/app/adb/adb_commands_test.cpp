// The main program's adb runner and commands against the simulated phone.
#include "QelGpk.h"
#include "adb/aapt_runner.h"
#include "adb/adb_commands.h"
#include "adb/adb_runner.h"
#include "adb/badging_text.h"
#include "phone_fixture.h"
#include "device/phone_services.h"
#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

// 64 bits wide, so that multiples such as 11 * kGiB do not overflow.
const uint64_t kGiB = 1ull << 30;

// The adb double's calls, arguments only, in order.
std::vector<std::string> AdbCalls(const PhoneFolder& phone) {
    std::vector<std::string> calls;
    for (const std::string& line : phone.LogLines()) {
        // A log line has a field, the tool's name and its arguments, separated by tabs; only lines
        // whose second field is exactly "adb" are kept, and the arguments run to the line's end.
        const size_t tool = line.find('\t');
        const size_t args = line.find('\t', tool + 1);
        if (tool != std::string::npos && args != std::string::npos && line.compare(tool + 1, args - tool - 1, "adb") == 0)
            calls.push_back(line.substr(args + 1));
    }
    return calls;
}

// Gives each test a phone folder of its own with a ready phone and a running server. AdbLastError
// is global and some errors stick to it, so it is set back to -1 before each test.
class AdbCommands : public ::testing::Test {
protected:
    AdbCommands() {
        phone.Set("usb", "\"ready\"");
        phone.Set("server_running", "true");
        AdbLastError = -1;
    }
    // words has to begin with a blank, as it is appended directly to the program's path.
    std::wstring Adb(const wchar_t* words) const { return qel_phone_link::AdbPath() + words; }

    PhoneFolder phone;
};

// With nothing on standard output, the error text becomes the output and sets the class; with both
// streams filled, only standard output comes back and the class is left alone. A non-zero result
// says that the command ran, not that adb was content.
TEST_F(AdbCommands, ErrorStreamGivesOutputAndClass) {
    phone.Set("faults/-", R"({"match":"shell one","stderr":"error: device not found\r\n"})");
    phone.Set("faults/-", R"({"match":"shell two","stdout":"fine\r\n","stderr":"protocol failure\r\n"})");
    // 77 is only a marker: when it is still there after a call, the call did not write the class.
    int errorClass = 77;
    std::string output;
    EXPECT_NE(0, RunAdbCommand(Adb(L" shell one").c_str(), &errorClass, &output, 20000));
    EXPECT_EQ("error: device not found\r\n", output);
    EXPECT_EQ(kAdbDeviceNotFound, errorClass);
    EXPECT_EQ(1001, AdbLastError);

    errorClass = 77;
    EXPECT_NE(0, RunAdbCommand(Adb(L" shell two").c_str(), &errorClass, &output, 20000));
    EXPECT_EQ("fine\r\n", output);
    EXPECT_EQ(77, errorClass);
    EXPECT_EQ(0, GetAdbRunning());

    output = "kept";
    // Both calls below return 0, but they differ in the output: an empty command leaves it as it
    // was, a program that cannot be started empties it.
    EXPECT_EQ(0, RunAdbCommand(L"", &errorClass, &output, 20000));
    EXPECT_EQ("kept", output);
    EXPECT_EQ(0, RunAdbCommand(L"C:\\none\\qel_adb.exe devices", &errorClass, &output, 20000));
    EXPECT_EQ("", output);
}

// The double keeps silent for ten minutes against an idle limit of 200 ms, so the runner has to
// give up, end the child and call kill-server.
TEST_F(AdbCommands, SilentChildEndsInKillServerAndStickyClass) {
    phone.Set("faults/-", R"({"match":"shell quiet","silent_ms":600000,"stdout":"late\r\n"})");
    int errorClass = 0;
    std::string output;
    EXPECT_NE(0, RunAdbCommand(Adb(L" shell quiet").c_str(), &errorClass, &output, 200));
    EXPECT_EQ("", output);
    EXPECT_TRUE(qel_test::ChildrenEnd(L"qel_adb.exe", 10000)) << "the silent adb is left running";
    EXPECT_EQ(kAdbLastErrorIdleTimeout, AdbLastError);
    const std::vector<std::string> calls = AdbCalls(phone);
    // Exactly two calls: the silent command itself and the kill-server that follows it.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("kill-server", calls[1]);

    phone.Set("faults/-", R"({"match":"shell next","stderr":"error: device not found\r\n"})");
    // This error text alone would give kAdbDeviceNotFound, as in the test above; the earlier
    // time-out still in AdbLastError wins.
    EXPECT_NE(0, RunAdbCommand(Adb(L" shell next").c_str(), &errorClass, &output, 20000));
    EXPECT_EQ(kAdbTimedOut, errorClass);
    EXPECT_EQ(kAdbLastErrorIdleTimeout, AdbLastError);
}

TEST_F(AdbCommands, ProgramInAFolderWithBlanks) {
    qel_test::TempDir dir;
    const std::wstring folder = dir / L"with blank";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(qel_test::CopyFileTo(qel_phone_link::AdbPath(), folder + L"\\qel_adb.exe"));
    std::string output;
    int errorClass = 0;
    // The path goes in without quotes, so the runner itself has to find where the program's name
    // ends and the arguments begin.
    EXPECT_NE(0, RunAdbCommand((folder + L"\\qel_adb.exe version").c_str(), &errorClass, &output, 20000));
    EXPECT_NE(std::string::npos, output.find("Android Debug Bridge version")) << output;
}

TEST_F(AdbCommands, BusyFlagOfTheLibraryDelaysButNeverBlocks) {
    SetEnvironmentVariableW(L"QEL_ADB_BUSY_ROUND_MS", L"10");
    // Nobody in this test clears the flag, so the call below must get past it without help and
    // leave it at 0.
    SetAdbRunning(1);
    std::string serial;
    EXPECT_EQ(kDeviceOne, AdbGetDeviceState(0, &serial));
    EXPECT_EQ(0, GetAdbRunning());
    // The environment belongs to the whole process; removing the variable keeps later tests at the
    // normal waiting time.
    SetEnvironmentVariableW(L"QEL_ADB_BUSY_ROUND_MS", nullptr);
}

// Each row pairs a cable state and a device list mode with the expected state and the value left
// in AdbLastError; -1 means that it was not touched.
TEST_F(AdbCommands, DeviceStates) {
    const struct {
        const char* usb;
        const char* mode;
        int state;
        int lastError;
    } cases[] = {
        {"ready", "normal", kDeviceOne, -1},      {"unplugged", "normal", kDeviceNone, 1001},
        {"ready", "offline", kDeviceOffline, 1003}, {"ready", "two", kDeviceSeveral, 1005},
        {"ready", "protocol_fault", kDeviceProtocolFault, 1006},
    };
    for (const auto& c : cases) {
        phone.Set("usb", std::string("\"") + c.usb + "\"");
        phone.Set("devices_mode", std::string("\"") + c.mode + "\"");
        // Set back for each row, or an error of the row before would show up in this one.
        AdbLastError = -1;
        std::string serial;
        EXPECT_EQ(c.state, AdbGetDeviceState(0, &serial)) << c.mode;
        // A serial is given only when exactly one usable device is listed.
        EXPECT_EQ(c.state == kDeviceOne ? "4df1e80e3cd26ff3" : "", serial) << c.mode;
        EXPECT_EQ(c.lastError, AdbLastError) << c.mode;
    }
}

TEST_F(AdbCommands, DaemonThatFailsIsRetriedOnce) {
    phone.Set("devices_mode", "\"daemon_fails\"");
    std::string serial;
    EXPECT_EQ(kDeviceAdbFailed, AdbGetDeviceState(0, &serial));
    std::vector<std::string> devices;
    // Other calls are left out, so the comparison covers just the order of the retry: list,
    // restart the server, list once more and then give up.
    for (const std::string& call : AdbCalls(phone)) {
        if (call == "devices" || call == "kill-server") devices.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"devices", "kill-server", "devices"}), devices);
}

TEST_F(AdbCommands, PropertiesAndName) {
    std::string serial, text;
    ASSERT_EQ(kDeviceOne, AdbGetDeviceState(0, &serial));
    EXPECT_EQ("samsung GT-I9300", AdbGetDeviceName());
    phone.Set("props/ro.product.manufacturer", "\"Xiaomi\"");
    phone.Set("props/ro.product.model", "\"Xiaomi MI 2\"");
    // The model already begins with the manufacturer, so the name is not put in front a second
    // time, unlike "samsung GT-I9300" above.
    EXPECT_EQ("Xiaomi MI 2", AdbGetDeviceName());
    EXPECT_EQ(16, AdbGetSdkLevel());
    EXPECT_EQ(1, AdbGetLcdDensity(&text));
    EXPECT_EQ("320", text);
    EXPECT_EQ(1, AdbGetCpuPlatform(&text));
    EXPECT_EQ("exynos4", text);
    // With the first platform property empty, the answer has to come from the MediaTek one.
    phone.Set("props/ro.board.platform", "\"\"");
    phone.Set("props/ro.mediatek.platform", "\"mt6589\"");
    EXPECT_EQ(1, AdbGetCpuPlatform(&text));
    EXPECT_EQ("mt6589", text);
    EXPECT_EQ(L"356938035643809", AdbGetImei());
    EXPECT_EQ(L"5c:0a:5b:12:34:56", AdbGetWlanMac());
    phone.Set("imei", "\"\"");
    phone.Set("wlan_mac", "\"\"");
    // An empty answer from the phone is reported as "-1", not as an empty text.
    EXPECT_EQ(L"-1", AdbGetImei());
    EXPECT_EQ(L"-1", AdbGetWlanMac());
}

// The four layouts describe the same storage, so each must give the same byte counts as decimal
// text; a total of 11 GiB is "11811160064".
TEST_F(AdbCommands, StorageInEveryDfLayout) {
    for (const char* layout : {"blocks", "size", "size_wide", "words"}) {
        phone.Set("df_layout", std::string("\"") + layout + "\"");
        EXPECT_EQ(std::to_wstring(11 * kGiB), AdbGetDataTotal()) << layout;
        EXPECT_EQ(std::to_wstring(8 * kGiB), AdbGetDataFree()) << layout;
        EXPECT_EQ(std::to_wstring(14 * kGiB), AdbGetSdcardTotal()) << layout;
        EXPECT_EQ(std::to_wstring(10 * kGiB), AdbGetSdcardFree()) << layout;
    }
    phone.Set("card", "\"none\"");
    // Without a card the total is "0" rather than an empty text.
    EXPECT_EQ(L"0", AdbGetSdcardTotal());
}

TEST_F(AdbCommands, PackagesAndUnsafeNames) {
    EXPECT_TRUE(AdbIsPackageInstalled(L"com.tobrelin.market"));
    EXPECT_FALSE(AdbIsPackageInstalled(L"com.none"));
    // The number of calls so far; if it is unchanged after the unsafe names, none of them reached
    // adb.
    const size_t before = AdbCalls(phone).size();
    EXPECT_FALSE(AdbIsPackageInstalled(L"com.x; reboot"));
    AdbUninstallPackage("com.x\"y", "/sdcard/x");
    EXPECT_EQ(before, AdbCalls(phone).size());

    // The folders are separated by "+". The empty piece between the two plus signs and the path
    // with a quotation mark are passed over, which leaves two folders to remove, each in single
    // quotes for the phone's shell.
    AdbUninstallPackage("com.example.game", "/sdcard/Android/data/com.example.game++/sdcard/a\"b+/sdcard/c+");
    std::vector<std::string> calls = AdbCalls(phone);
    // Drops the calls made before the uninstall, so that only its own are compared.
    calls.erase(calls.begin(), calls.begin() + before);
    EXPECT_EQ((std::vector<std::string>{"uninstall com.example.game",
                                        "shell rm -r '/sdcard/Android/data/com.example.game'",
                                        "shell rm -r '/sdcard/c'"}),
              calls);
    EXPECT_FALSE(AdbIsPackageInstalled(L"com.example.game"));
}

TEST_F(AdbCommands, ForwardAndInstall) {
    SetEnvironmentVariableW(L"QEL_AGENT_PORT", L"23456");
    EXPECT_TRUE(AdbForwardAgentPort());
    SetEnvironmentVariableW(L"QEL_AGENT_PORT", nullptr);
    // The variable changes only the computer's side of the forward; the phone's side stays at
    // 11148.
    EXPECT_EQ("forward tcp:23456 tcp:11148", AdbCalls(phone).back());

    const std::wstring apk = qel_phone_link::AppDir() + L"\\tobrelin_market.apk";
    int errorClass = 7;
    std::string output;
    EXPECT_NE(0, AdbInstallApk(apk.c_str(), &errorClass, &output));
    // The marker 7 is gone: an install that works sets the class to 0, where a plain command
    // without an error leaves it alone.
    EXPECT_EQ(0, errorClass);
    // The return value does not tell success from refusal, so the output is searched for adb's own
    // word.
    EXPECT_NE(std::string::npos, output.find("Success")) << output;

    qel_phone_link::ApkBadging badging;
    EXPECT_TRUE(qel_phone_link::ParseApkBadging(AaptBadgingOutput(apk), badging));
    EXPECT_EQ(L"com.tobrelin.market", badging.packageName);
    EXPECT_EQ(L"Tobrelin市场", badging.label);
    EXPECT_EQ(430, badging.versionCode);

    // A tool that a busy machine keeps silent past the program's three
    // seconds is read to its end, not taken for one that failed.
    phone.Set("aapt_silent_ms", "3500");
    EXPECT_TRUE(qel_phone_link::ParseApkBadging(AaptBadgingOutput(apk), badging));
    EXPECT_EQ(L"com.tobrelin.market", badging.packageName);
}

// An APK of the user's own, which the phone's state does not list: the
// doubles read it as real aapt does; only a file that is no APK is refused.
TEST_F(AdbCommands, PackagesOfTheUsersOwn) {
    qel_test::TempDir dir;
    const std::wstring fixture = qel_test::BesideTest(L"gpk_fixtures\\full.apk");
    // The blank and the Chinese characters check that the path reaches both tools whole.
    const std::wstring apk = dir / L"我的 游戏.apk", damaged = dir / L"damaged.apk";
    ASSERT_TRUE(qel_test::CopyFileTo(fixture, apk));
    const std::string bytes = qel_test::ReadFileBytes(fixture);
    // A ZIP archive keeps its directory at the end, so the first half of an APK can no longer be
    // opened as one.
    ASSERT_TRUE(qel_test::WriteFileBytes(damaged, bytes.substr(0, bytes.size() / 2)));

    qel_phone_link::ApkBadging real, read;
    // The expected values come from a stored badging text beside the fixture, read by the same
    // parser; the test thus compares the tool's output, not the parsing.
    ASSERT_TRUE(qel_phone_link::ParseApkBadging(
        qel_test::Wide(qel_test::ReadFileBytes(qel_test::BesideTest(L"gpk_fixtures\\full.badging"))), real));
    EXPECT_TRUE(qel_phone_link::ParseApkBadging(AaptBadgingOutput(apk), read));
    EXPECT_EQ(real.packageName, read.packageName);
    EXPECT_EQ(real.versionName, read.versionName);
    EXPECT_EQ(real.versionCode, read.versionCode);
    EXPECT_EQ(real.label, read.label);
    EXPECT_EQ(real.icon, read.icon);
    const std::wstring refused = AaptBadgingOutput(damaged);
    EXPECT_FALSE(qel_phone_link::ParseApkBadging(refused, read));
    // Position 0 means that the text begins with the error, with nothing printed before it.
    EXPECT_EQ(0u, refused.find(L"ERROR: dump failed")) << qel_test::Utf8(refused);

    int errorClass = 7;
    std::string output;
    EXPECT_NE(0, AdbInstallApk(apk.c_str(), &errorClass, &output));
    EXPECT_NE(std::string::npos, output.find("Success")) << output;
    // The phone must now list the package under the name read from the APK, although its state did
    // not know it beforehand.
    EXPECT_TRUE(AdbIsPackageInstalled(real.packageName.c_str()));
    // A refused install also returns non-zero, since adb did run; only the failure text in the
    // output shows the refusal.
    EXPECT_NE(0, AdbInstallApk(damaged.c_str(), &errorClass, &output));
    EXPECT_NE(std::string::npos, output.find("Failure [INSTALL_PARSE_FAILED_NOT_APK]")) << output;
}

}  // namespace
