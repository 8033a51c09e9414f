// The adb and aapt doubles and the control tool as programs: every adb line
// the programs run, through both runner styles (the package library quotes
// the executable's path, the main program does not), what they print, what
// they change on the phone and what the call log records.
#include "phone_fixture.h"

#include "support/test_process.h"
#include "phone_files.h"
#include "phone_text.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace qel_phone;
using qel_test::Utf8;
using qel_test::Wide;

namespace {

// A relative path: tests that start the double without RunTool complete it with BesideTest.
const wchar_t kAdb[] = L"drv\\qel_adb.exe";
const char kSerial[] = "4df1e80e3cd26ff3";

// What a run left behind, without the started flag, which the two helpers below check themselves.
struct AdbRun {
    std::string out, err;
    DWORD exitCode;
};

// Runs one adb line in both styles at once and expects both to print the same.
AdbRun RunBothStyles(const std::wstring& arguments) {
    Captured quoted;
    // The thread writes quoted, which is read only after the join. The line thus runs twice at the
    // same moment, so only lines that print the same on a second run belong here: "install -r"
    // does, a plain "install" or an "uninstall" does not.
    std::thread other([&] { quoted = RunTool(kAdb, arguments, true); });
    Captured bare = RunTool(kAdb, arguments, false);
    other.join();
    EXPECT_TRUE(quoted.started && bare.started);
    EXPECT_EQ(quoted.out, bare.out) << Utf8(arguments);
    EXPECT_EQ(quoted.err, bare.err) << Utf8(arguments);
    EXPECT_EQ(quoted.exitCode, bare.exitCode) << Utf8(arguments);
    return {quoted.out, quoted.err, quoted.exitCode};
}

// One run in one style, for lines whose first call changes what the next one prints, such as a
// daemon start, an uninstall or a fault that is used up.
AdbRun Adb(const std::wstring& arguments) {
    Captured run = RunTool(kAdb, arguments);
    EXPECT_TRUE(run.started);
    return {run.out, run.err, run.exitCode};
}

// Adds the quotes only; a path that already holds quotes would need more.
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// A phone on the cable, reachable by adb, its daemon already running.
class ReadyPhone : public ::testing::Test {
protected:
    ReadyPhone() {
        // Set takes JSON text as its value, so a string carries its own inner quotes while true
        // and numbers stand bare.
        phone.Set("usb", "\"ready\"");
        phone.Set("server_running", "true");
    }
    // The file lies in the phone's own folder. Its content is filler, but its size matters: the
    // transfer lines and the installed package's size are checked against it.
    std::wstring LocalFile(const std::wstring& name, size_t bytes) {
        std::wstring path = phone.Path() + L"\\" + name;
        EXPECT_TRUE(WriteWholeFile(path, std::string(bytes, 'd')));
        return path;
    }
    PhoneFolder phone;
};

}  // namespace

TEST_F(ReadyPhone, QueriesPrintWhatTheParsersRead) {
    const std::string s = kSerial;
    struct Case {
        const wchar_t* line;
        std::string out;
    } cases[] = {
        {L" version", "Android Debug Bridge version 1.0.31\r\n"},
        {L" devices", "List of devices attached \r\n" + s + "\tdevice\r\n\r\n"},
        {L" get-serialno", s + "\r\n"},
        {L" wait-for-device", ""},
        {L" forward tcp:11144 tcp:11148", ""},
        {L" shell getprop ro.product.model", "GT-I9300\r\n"},
        {L" shell getprop ro.product.manufacturer", "samsung\r\n"},
        {L" shell getprop ro.build.version.release", "4.1.2\r\n"},
        {L" shell getprop ro.build.version.sdk", "16\r\n"},
        {L" shell getprop ro.board.platform", "exynos4\r\n"},
        {L" shell getprop ro.mediatek.platform", "\r\n"},
        {L" shell getprop ro.sf.lcd_density", "320\r\n"},
        {L" shell getprop ril.IMEI", "356938035643809\r\n"},
        {L" shell ls -l /sdcard", "lrwxrwxrwx root     root              2013-06-18 10:26 sdcard -> /mnt/sdcard\r\n"},
        {L" shell ls /sdcard/", "Android\r\nDCIM\r\n"},
        {L" shell pm path com.tobrelin.market", "package:/data/app/com.tobrelin.market-1.apk\r\n"},
        {L" shell pm path com.absent", ""},
        {L" shell dumpsys iphonesubinfo",
         "Phone Subscriber Info:\r\n  Phone Type = GSM\r\n  Device ID = 356938035643809\r\n"},
        {L" shell cat /sys/class/net/wlan0/address", "5c:0a:5b:12:34:56\r\n"},
        {L" shell /mnt/shell/emulated/obb", "/system/bin/sh: /mnt/shell/emulated/obb: not found\r\n"},
        {L" shell am start -n com.tobrelin.market/com.tobrelin.market.ui.PcConnect",
         "Starting: Intent { cmp=com.tobrelin.market/com.tobrelin.market.ui.PcConnect }\r\n"},
        {L" shell am broadcast -a com.tobrelin.market.pc.action.RESTART",
         "Broadcasting: Intent { act=com.tobrelin.market.pc.action.RESTART }\r\nBroadcast completed: result=0\r\n"},
    };
    // The queries change nothing on the phone: they all run at once.
    std::vector<std::future<AdbRun>> runs;
    // launch::async gives each case its own thread, and RunBothStyles starts two programs for
    // each: 22 cases make 44 processes. Only the pointer to the line is passed on, and it points
    // to a literal that outlives the threads.
    for (const Case& c : cases) runs.push_back(std::async(std::launch::async, RunBothStyles, c.line));
    // The results are collected in table order, whichever run ends first, so that runs[i] belongs
    // to cases[i].
    for (size_t i = 0; i < runs.size(); ++i) {
        AdbRun run = runs[i].get();
        EXPECT_EQ(cases[i].out, run.out) << Utf8(cases[i].line);
        EXPECT_EQ("", run.err) << Utf8(cases[i].line);
        // The exit code is 0 even where the phone's shell answers "not found": such an error shows
        // only in the printed text, not in the code.
        EXPECT_EQ(0u, run.exitCode) << Utf8(cases[i].line);
    }
    // These two answers are longer than the part checked, so the piece is searched for instead of
    // the whole being compared.
    EXPECT_NE(std::string::npos, Adb(L" shell dumpsys package com.tobrelin.market").out.find("versionCode=430 targetSdk"));
    EXPECT_NE(std::string::npos, Adb(L" shell df").out.find("Filesystem             Size   Used   Free   Blksize\r\n"));
}

TEST_F(ReadyPhone, DaemonBannerOnlyOnFirstStart) {
    // The fixture marks the daemon as running; this takes it back so that the next call has to
    // start it.
    phone.Set("server_running", "false");
    const std::string banner =
        "* daemon not running. starting it now on port 5037 *\r\n* daemon started successfully *\r\n";
    // The banner comes on the same stream ahead of the answer, so a reader of the output has to
    // skip it. The second call finds the daemon running and prints the answer alone.
    EXPECT_EQ(banner + "GT-I9300\r\n", Adb(L" shell getprop ro.product.model").out);
    EXPECT_EQ("GT-I9300\r\n", Adb(L" shell getprop ro.product.model").out);
    EXPECT_EQ("", RunBothStyles(L" kill-server").out);
    // After kill-server the next call of any kind starts the daemon again, banner included.
    EXPECT_EQ(banner + kSerial + "\r\n", Adb(L" get-serialno").out);
}

TEST_F(ReadyPhone, DevicesAndCommandsByAdbView) {
    struct Case {
        const char* usb;
        const char* mode;
        std::string devices;
        std::string shellError;
    } cases[] = {
        {"plugged", "normal", "List of devices attached \r\n" + std::string(kSerial) + "\tunauthorized\r\n\r\n",
         "error: device not found\r\n"},
        {"ready", "offline", "List of devices attached \r\n" + std::string(kSerial) + "\toffline\r\n\r\n",
         "error: device offline\r\n"},
        {"ready", "two", "emulator-5554\tdevice", "error: more than one device and emulator\r\n"},
        {"ready", "protocol_fault", "error: protocol fault (no status)\r\n", "error: protocol fault (no status)\r\n"},
    };
    // Each round sets both the cable and adb's view, so no case depends on what the one before it
    // left.
    for (const Case& c : cases) {
        phone.Set("usb", std::string("\"") + c.usb + "\"");
        phone.Set("devices_mode", std::string("\"") + c.mode + "\"");
        // A search, because the "two" case names just one row of the list. With "protocol_fault"
        // the error text comes on stdout for "devices" but on stderr for the shell call below.
        EXPECT_NE(std::string::npos, RunBothStyles(L" devices").out.find(c.devices)) << c.mode;
        AdbRun shell = RunBothStyles(L" shell getprop ro.product.model");
        EXPECT_EQ("", shell.out) << c.mode;
        EXPECT_EQ(c.shellError, shell.err) << c.mode;
        // Here adb itself cannot reach the phone, so the exit code is 1 and stdout is empty,
        // unlike a command that fails inside the phone's shell.
        EXPECT_EQ(1u, shell.exitCode) << c.mode;
    }
    // The mode is still "protocol_fault" from the last round; get-serialno then prints a word
    // instead of a serial, and on stdout.
    EXPECT_EQ("unknown\r\n", Adb(L" get-serialno").out);

    phone.Set("devices_mode", "\"two\"");
    // With two devices listed, -s picks one and the "more than one device" error goes away.
    EXPECT_EQ("GT-I9300\r\n", Adb(std::wstring(L" -s ") + Wide(kSerial) + L" shell getprop ro.product.model").out);
    // A serial that is not listed gives "not found", so the choice by -s comes before the count of
    // devices.
    EXPECT_EQ("error: device not found\r\n", Adb(L" -s 0000 shell getprop ro.product.model").err);

    phone.Set("devices_mode", "\"daemon_fails\"");
    AdbRun failed = Adb(L" devices");
    // The daemon's two messages go to stdout and only the final error to stderr, so a caller
    // reading stdout alone sees no "error:" line.
    EXPECT_EQ("* daemon not running. starting it now on port 5037 *\r\n* failed to start daemon *\r\n", failed.out);
    EXPECT_EQ("error: cannot connect to daemon\r\n", failed.err);
}

TEST_F(ReadyPhone, CardStates) {
    struct Case {
        const char* card;
        std::string link;
        std::string listing;
    } cases[] = {
        {"none", "sdcard -> /mnt/sdcard\r\n", "/sdcard/: No such file or directory\r\n"},
        {"denied", "sdcard -> /mnt/sdcard\r\n", "opendir failed, Permission denied\r\n"},
        {"emulated", "sdcard -> /storage/emulated/legacy\r\n", "Android\r\nDCIM\r\n"},
    };
    for (const Case& c : cases) {
        phone.Set("card", std::string("\"") + c.card + "\"");
        std::string link = RunBothStyles(L" shell ls -l /sdcard").out;
        // The text must end with the link: the match has to start exactly c.link.size() characters
        // before the end. The owner and date columns in front are left unchecked.
        EXPECT_EQ(link.size() - c.link.size(), link.find(c.link)) << c.card << link;
        // The messages for a missing or denied card arrive on stdout, where a listing would be, so
        // a caller must tell them from file names.
        EXPECT_EQ(c.listing, RunBothStyles(L" shell ls /sdcard/").out) << c.card;
    }
}

TEST_F(ReadyPhone, InstallAndUninstallChangeThePhone) {
    // The path ending in "-" adds an entry to the list. The entry tells the doubles which package
    // game.apk holds, as the file itself is only filler bytes.
    phone.Set("apks/-", R"({"file":"game.apk","package":"com.x.game","version_code":7,"version_name":"0.7",
                            "game":true,"data_paths":["/sdcard/Android/obb/com.x.game"]})");
    const std::wstring apk = LocalFile(L"game.apk", 51200);
    // The speed follows from size and time: 51200 bytes / 0.040 s = 1280000 bytes a second, and /
    // 1024 = 1250 KB/s.
    const std::string success = "1250 KB/s (51200 bytes in 0.040s)\r\n\tpkg: /data/local/tmp/game.apk\r\nSuccess\r\n";
    // Both styles install the same package at once, which -r allows: the one that comes second
    // replaces the first and still prints Success.
    EXPECT_EQ(success, RunBothStyles(L" install -r " + Quoted(apk)).out);
    EXPECT_EQ("package:/data/app/com.x.game-1.apk\r\n", Adb(L" shell pm path com.x.game").out);
    // The state is kept in a local so that the pointer FindInstalled returns is not taken from a
    // temporary.
    const Json::Value state = phone.State();
    const Json::Value* installed = FindInstalled(state, "com.x.game");
    ASSERT_NE(nullptr, installed);
    EXPECT_EQ(7, (*installed)["version_code"].asInt());
    // The entry above gives no size, so 51200 has to come from the file that was installed.
    EXPECT_EQ(51200u, (*installed)["size"].asUInt());
    EXPECT_TRUE((*installed)["game"].asBool());

    // After the command -s means the card, not a serial as it does in front of it: the package
    // goes through /sdcard/tmp instead of /data/local/tmp.
    EXPECT_NE(std::string::npos, Adb(L" install -r -s " + Quoted(apk)).out.find("\tpkg: /sdcard/tmp/game.apk\r\nSuccess"));
    // With the card gone the same line must fail, as it has nowhere to put the package.
    phone.Set("card", "\"none\"");
    EXPECT_NE(std::string::npos,
              Adb(L" install -r -s " + Quoted(apk)).out.find("Failure [INSTALL_FAILED_MEDIA_UNAVAILABLE]\r\n"));
    // The package is still installed from the runs above, so leaving out -r is enough to be
    // refused.
    EXPECT_NE(std::string::npos, Adb(L" install " + Quoted(apk)).out.find("Failure [INSTALL_FAILED_ALREADY_EXISTS]\r\n"));

    // A local file that is missing is reported on stderr, while a refusal by the phone is printed
    // on stdout as a Failure line.
    AdbRun missing = Adb(L" install -r \"" + phone.Path() + L"\\none.apk\"");
    EXPECT_EQ("can't find '" + Utf8(phone.Path()) + "\\none.apk' to install\r\n", missing.err);

    EXPECT_EQ("Success\r\n", Adb(L" uninstall com.x.game").out);
    // The first call removed the package, so the same line now fails. This is why neither goes
    // through RunBothStyles.
    EXPECT_EQ("Failure\r\n", Adb(L" uninstall com.x.game").out);
    EXPECT_EQ("", Adb(L" shell pm path com.x.game").out);
}

TEST_F(ReadyPhone, ScriptedFaults) {
    const std::wstring apk = LocalFile(L"tobrelin_market.apk", 1024);
    // The fault answers two matching calls: the first two installs fail and the third gets the
    // normal answer. Single runs are used because one run in both styles would use up both.
    phone.Set("faults/-", R"({"match":"install","times":2,"install_failure":"INSTALL_FAILED_OLDER_SDK"})");
    EXPECT_NE(std::string::npos, Adb(L" install -r " + Quoted(apk)).out.find("\r\nFailure [INSTALL_FAILED_OLDER_SDK]\r\n"));
    EXPECT_NE(std::string::npos, Adb(L" install -r " + Quoted(apk)).out.find("\r\nFailure [INSTALL_FAILED_OLDER_SDK]\r\n"));
    EXPECT_NE(std::string::npos, Adb(L" install -r " + Quoted(apk)).out.find("\r\nSuccess\r\n"));

    // A failed install whose file name holds "Success".
    const std::wstring named = LocalFile(L"SuccessKit.apk", 10);
    // The file name puts "Success" into the pkg line of a failed install, so a reader that
    // searches the whole output for that word is misled; the result is on the later line.
    std::string out = Adb(L" install -r " + Quoted(named)).out;
    EXPECT_NE(std::string::npos, out.find("\tpkg: /data/local/tmp/SuccessKit.apk\r\n"));
    EXPECT_NE(std::string::npos, out.find("Failure [INSTALL_PARSE_FAILED_NOT_APK]"));

    // A fault without "times" serves one call. This one only delays: after 50 ms of silence the
    // usual answer follows.
    phone.Set("faults/-", R"({"match":"getprop","silent_ms":50})");
    EXPECT_EQ("GT-I9300\r\n", Adb(L" shell getprop ro.product.model").out);
    // Only stderr is scripted here, and the run is then expected to print nothing on stdout and to
    // exit with 1.
    phone.Set("faults/-", R"({"match":"getprop","stderr":"error: device not found\r\n"})");
    AdbRun fault = Adb(L" shell getprop ro.product.model");
    EXPECT_EQ("", fault.out);
    EXPECT_EQ("error: device not found\r\n", fault.err);
    EXPECT_EQ(1u, fault.exitCode);

    // 259 is also STILL_ACTIVE, which Windows reports as the exit code of a process that is still
    // running. The scripted value is not passed on: the exit code seen is 1.
    phone.Set("faults/-", R"({"match":"devices","stdout":"","exit_code":259})");
    EXPECT_EQ(1u, Adb(L" devices").exitCode);

    // This fault changes the phone as well as the answer: the push fails and the cable stays
    // unplugged in the state afterwards.
    phone.Set("faults/-", R"({"match":"push","disconnect":true})");
    AdbRun lost = Adb(L" push " + Quoted(apk) + L" /sdcard/x");
    EXPECT_EQ("error: device not found\r\n", lost.err);
    EXPECT_EQ("unplugged", phone.State()["usb"].asString());
}

TEST_F(ReadyPhone, PushAndRemoveFiles) {
    const std::wstring data = LocalFile(L"main.1.com.x.y.obb", 51200);
    // The first line is the progress, in eight steps of 100 / 8 = 12.5 percent; the second is the
    // same speed line as for an install of 51200 bytes.
    const std::string pushed = "x;12.50;25.00;37.50;50.00;62.50;75.00;87.50;100.00\r\n1250 KB/s (51200 bytes in 0.040s)\r\n";
    EXPECT_EQ(pushed, RunBothStyles(L" push " + Quoted(data) + L" \"/sdcard/Android/obb/com.x.y/main.1.com.x.y.obb\"").out);
    // Paths on the phone map to the "fs" folder inside the phone's folder, so /sdcard/Android
    // becomes fs\sdcard\Android there.
    const std::wstring onPhone = phone.Path() + L"\\fs\\sdcard\\Android\\obb\\com.x.y\\main.1.com.x.y.obb";
    EXPECT_TRUE(IsFile(onPhone));

    // Into a folder named with a trailing slash, through the card's other name.
    EXPECT_EQ(0u, Adb(L" -s " + Wide(kSerial) + L" push " + Quoted(data) + L" /mnt/sdcard/QelBackup/user/").exitCode);
    EXPECT_TRUE(IsFile(phone.Path() + L"\\fs\\sdcard\\QelBackup\\user\\main.1.com.x.y.obb"));
    // An empty file prints no progress line, and its time is shown as 0.001 s with a speed of 0.
    EXPECT_EQ("0 KB/s (0 bytes in 0.001s)\r\n", Adb(L" push " + Quoted(LocalFile(L"empty", 0)) + L" /sdcard/empty").out);

    AdbRun missing = Adb(L" push \"" + phone.Path() + L"\\none\" /sdcard/none");
    EXPECT_NE(std::string::npos, missing.err.find("cannot stat"));
    EXPECT_NE(0u, missing.exitCode);
    // A path that climbs out of the card with ".." is refused instead of being written elsewhere.
    EXPECT_NE(std::string::npos, Adb(L" push " + Quoted(data) + L" /sdcard/../etc/x").err.find("failed to copy"));

    // The package library quotes for the phone's shell, the main program with double quotes.
    EXPECT_EQ("", Adb(L" shell rm -r '/sdcard/Android/obb/com.x.y'").out);
    EXPECT_FALSE(IsFile(onPhone));
    ASSERT_TRUE(MakeFolders(phone.Path() + L"\\fs\\sdcard\\a b"));
    ASSERT_TRUE(WriteWholeFile(phone.Path() + L"\\fs\\sdcard\\a b\\c.obb", "x"));
    // The quotes keep the blank inside one path; split at it, the line would name "/sdcard/a" and
    // "b/c.obb".
    EXPECT_EQ("", Adb(L" shell rm \"/sdcard/a b/c.obb\"").out);
    EXPECT_FALSE(IsFile(phone.Path() + L"\\fs\\sdcard\\a b\\c.obb"));
    // The folder is still there after its only file was removed, and rm without -r does not take
    // folders. Its errors come on stdout.
    EXPECT_EQ("rm failed for /sdcard/a b, Is a directory\r\n", Adb(L" shell rm \"/sdcard/a b\"").out);
    EXPECT_EQ("rm failed for /sdcard/gone, No such file or directory\r\n", Adb(L" shell rm /sdcard/gone").out);
    // The card's root is refused even with -r, so a wrong path cannot empty the whole card.
    EXPECT_EQ("rm failed for /sdcard, Permission denied\r\n", Adb(L" shell rm -r /sdcard").out);

    // Once the folder exists the answer turns from "not found", as in the queries test, into "Is a
    // directory". The two texts thus tell whether the path is there, though neither call runs
    // anything.
    ASSERT_TRUE(MakeFolders(phone.Path() + L"\\fs\\mnt\\shell\\emulated\\obb"));
    EXPECT_EQ("/system/bin/sh: /mnt/shell/emulated/obb: can't execute: Is a directory\r\n",
              Adb(L" shell /mnt/shell/emulated/obb").out);
}

TEST_F(ReadyPhone, WaitForDeviceUntilReadyOrDaemonKilled) {
    // A phone that is plugged in but not yet ready keeps wait-for-device waiting.
    phone.Set("usb", "\"plugged\"");
    qel_test::ChildProcess waiting;
    // Started as a child and not through the helpers, which return only when the program has
    // ended: the phone has to change while this one waits.
    ASSERT_TRUE(waiting.Start(Quoted(qel_test::BesideTest(kAdb)) + L" wait-for-device"));
    // The change must come after the wait has begun. Without this the phone could be ready before
    // the program looks, and the test would prove nothing.
    ASSERT_TRUE(phone.WaitForLog("\tadb\twait-for-device"));
    phone.Set("usb", "\"ready\"");
    EXPECT_EQ(0, waiting.Wait(20000));

    phone.Set("usb", "\"plugged\"");
    qel_test::ChildProcess abandoned;
    // The "-s 1" makes this call's log line differ from the first one's, so the search below
    // cannot be met by the earlier line.
    ASSERT_TRUE(abandoned.Start(Quoted(qel_test::BesideTest(kAdb)) + L" -s 1 wait-for-device"));
    ASSERT_TRUE(phone.WaitForLog("\tadb\t-s 1 wait-for-device"));
    // Killing the daemon must end the waiting program with exit code 1, where a phone that became
    // ready gave 0.
    EXPECT_EQ(0u, Adb(L" kill-server").exitCode);
    EXPECT_EQ(1, abandoned.Wait(20000));
}

TEST_F(ReadyPhone, CallLogRecordsEveryCall) {
    RunBothStyles(L" shell getprop ro.product.model");
    Adb(L" push \"C:\\a b\\x.obb\" /sdcard/x.obb");
    std::vector<std::string> lines = phone.LogLines();
    // Two lines from the run in both styles and one from the push make three.
    ASSERT_EQ(3u, lines.size());
    for (size_t i = 0; i < 2; ++i) {
        // Exactly 23 characters stand before the first tab. The two runs overlap, but their lines
        // read the same, so their order does not matter.
        EXPECT_EQ(23u, lines[i].find("\tadb\tshell getprop ro.product.model")) << lines[i];
    }
    // The arguments are logged as they were given, with quotes and backslashes untouched.
    EXPECT_NE(std::string::npos, lines[2].find("\tadb\tpush \"C:\\a b\\x.obb\" /sdcard/x.obb"));
}

TEST(AdbDouble, FindsItsPhoneBesideIt) {
    // An installed program in a folder with blanks, started without quotes
    // as the main program does, the phone named in qel_phone.txt.
    PhoneFolder phone;
    // Without the variable the double has only the text file beside it to go by. It is cleared
    // before the first start because a child takes its environment when it starts.
    SetEnvironmentVariableW(L"QEL_PHONE_DIR", nullptr);
    phone.Set("usb", "\"ready\"");
    phone.Set("server_running", "true");
    const std::wstring drv = phone.Path() + L"\\Program Files\\Qel\\drv";
    ASSERT_TRUE(MakeFolders(drv));
    ASSERT_TRUE(qel_test::CopyFileTo(qel_test::BesideTest(kAdb), drv + L"\\qel_adb.exe"));
    // The line end after the path belongs to the file, not to the folder's name, and the double
    // has to drop it.
    ASSERT_TRUE(WriteWholeFile(drv + L"\\qel_phone.txt", Utf8(phone.Path()) + "\r\n"));
    // The path holds a blank and has no quotes, so Windows tries longer and longer pieces up to
    // each blank until one names a program.
    Captured run = RunCaptured(drv + L"\\qel_adb.exe shell getprop ro.product.model", 20000);
    EXPECT_EQ("GT-I9300\r\n", run.out);

    // A copy with nothing beside it (a file deleted under Wine may linger
    // while the last run's handles close).
    const std::wstring lone = phone.Path() + L"\\Program Files\\Lone";
    ASSERT_TRUE(MakeFolders(lone));
    ASSERT_TRUE(qel_test::CopyFileTo(qel_test::BesideTest(kAdb), lone + L"\\qel_adb.exe"));
    run = RunCaptured(Quoted(lone + L"\\qel_adb.exe") + L" devices", 20000);
    EXPECT_EQ("", run.out);
    // With neither the variable nor the text file the double must stop with an error instead of
    // making up an empty phone.
    EXPECT_NE(std::string::npos, run.err.find("no phone folder"));
    EXPECT_EQ(1u, run.exitCode);
}

TEST(AaptDouble, BadgingOfKnownPackageFiles) {
    PhoneFolder phone;
    // The entry says "Game.apk" while the file is written as "game.apk": the two must match
    // regardless of case.
    phone.Set("apks/-", R"({"file":"Game.apk","package":"com.x.game","version_code":7,"version_name":"0.7",
                            "label":"游戏","icon":"res/drawable/icon.png"})");
    phone.Set("apks/-", R"({"file":"broken.apk","bad":true})");
    for (const wchar_t* name : {L"game.apk", L"broken.apk", L"other.apk"}) {
        // The content is the same in all three files, so what aapt prints depends on the entries,
        // not on the bytes.
        ASSERT_TRUE(WriteWholeFile(phone.Path() + L"\\" + name, "PK"));
    }
    Captured known = RunTool(L"drv\\aapt.exe", L" d badging " + Quoted(phone.Path() + L"\\game.apk"));
    EXPECT_EQ(0u, known.out.find("package: name='com.x.game' versionCode='7' versionName='0.7'\r\n"));
    EXPECT_NE(std::string::npos, known.out.find("application: label='游戏' icon='res/drawable/icon.png'\r\n"));
    // Three ways to fail: an entry marked bad, a file without an entry, and a name for which no
    // file was written.
    for (const wchar_t* name : {L"broken.apk", L"other.apk", L"absent.apk"}) {
        Captured failed = RunTool(L"drv\\aapt.exe", L" d badging " + Quoted(phone.Path() + L"\\" + name));
        EXPECT_EQ("", failed.out);
        EXPECT_EQ(0u, failed.err.find("ERROR: dump failed")) << Utf8(name);
    }
    EXPECT_NE(std::string::npos, phone.LogLines().at(0).find("\taapt\td badging"));
}

TEST(ControlTool, ChangesAndShowsThePhone) {
    PhoneFolder phone;
    // It starts with a blank because the arguments are put straight behind the program's name.
    const std::wstring dir = L" --dir " + Quoted(phone.Path());
    EXPECT_EQ(0u, RunTool(L"qel_phonectl.exe", dir + L" ready").exitCode);
    // Calls with and without --dir must reach the same phone: this value is set without it and
    // read back with it on the next line.
    EXPECT_EQ(0u, RunTool(L"qel_phonectl.exe", L" set props/ro.product.model \"MI 2\"").exitCode);
    // The tool ends its lines with "\n" alone, unlike the adb double's "\r\n".
    EXPECT_EQ("MI 2\n", RunTool(L"qel_phonectl.exe", dir + L" get props/ro.product.model").out);
    EXPECT_EQ("ready\n", RunTool(L"qel_phonectl.exe", L" get usb").out);
    // A set without a value is refused with the usage text and exit code 1.
    Captured bad = RunTool(L"qel_phonectl.exe", L" set usb");
    EXPECT_EQ(1u, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.err.find("usage"));

    // The folder does not exist yet and has a blank in its name: init has to create it along with
    // the starting files.
    const std::wstring fresh = phone.Path() + L"\\new phone";
    EXPECT_EQ(0u, RunTool(L"qel_phonectl.exe", L" --dir " + Quoted(fresh) + L" init").exitCode);
    EXPECT_TRUE(IsFile(fresh + L"\\state.json"));
    EXPECT_TRUE(IsFile(fresh + L"\\saves\\com.example.game.gsv"));
}
