// The texts of the downloads: the download command, the file a download
// writes, the size and speed cue and what each engine poll does to a row.
#include <gtest/gtest.h>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "QelUtilsRecords.h"
#include "tasks/download_command.h"
#include "tasks/download_progress.h"
#include "support/test_files.h"

namespace {

TEST(DownloadCommand, CutsTheSevenValues) {
    struct Case {
        const wchar_t* text;
        bool ok;
        const wchar_t* name;
        const wchar_t* version;
        const wchar_t* icon;
    } cases[] = {
        {L"qel:download|url=http://h/a.apk|name=My%20Game|type=apk|size=1.2M|package=com.a|version=1.0"
         L"|icon=http://h/i.png|more",
         true, L"My Game", L"1.0", L"http://h/i.png"},
        {L"qel:download|url=u|name=n|type=gpk|size=|package=|version=|icon=|http://h/i.png", true, L"n", L"",
         L"|http://h/i.png"},
        // "|icon=" before "|version=": the version is empty.
        {L"qel:download|url=u|name=n|type=apk|size=s|package=p|icon=i|version=2", true, L"n", L"", L"i"},
        {L"qel:download|url=u|name=n|type=apk|size=s|package=p|version=2", false, L"", L"", L""},
        {L"", false, L"", L"", L""},
    };
    for (const Case& c : cases) {
        DownloadCommand command;
        ASSERT_EQ(ParseDownloadCommand(c.text, command), c.ok) << qel_test::Utf8(c.text);
        if (!c.ok) continue;
        EXPECT_EQ(command.name, c.name);
        EXPECT_EQ(command.versionName, c.version);
        EXPECT_EQ(command.iconUrl, c.icon);
    }
    DownloadCommand full;
    ASSERT_TRUE(ParseDownloadCommand(cases[0].text, full));
    EXPECT_EQ(full.url, L"http://h/a.apk");
    EXPECT_EQ(full.type, L"apk");
    EXPECT_EQ(full.sizeText, L"1.2M");
    EXPECT_EQ(full.packageName, L"com.a");
}

TEST(DownloadCommand, HostileNamesStayInsideTheFolderAndOnlyPackageTypesPass) {
    struct Case {
        const wchar_t* name;
        const wchar_t* file;
    } cases[] = {
        {L"王者 荣耀", L"王者 荣耀.apk"},
        {L"..\\..\\Windows\\evil", L"_.._Windows_evil.apk"},
        {L"C:/x", L"C__x.apk"},
        {L"..", L"download.apk"},
        {L"", L"download.apk"},
        {L"CON", L"_CON.apk"},
        {L"lpt1", L"_lpt1.apk"},
        {L"a|b<c>\"d?*\x01", L"a_b_c__d___.apk"},
        {L" .game. ", L"game.apk"},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadFileName(c.name, L"apk"), c.file) << qel_test::Utf8(c.name);
    for (const wchar_t* type : {L"apk", L"gpk", L"gsv", L"APK"}) EXPECT_TRUE(IsPackageType(type));
    for (const wchar_t* type : {L"exe", L"", L"apk\\..\\x", L"bat"}) EXPECT_FALSE(IsPackageType(type));
}

TEST(DownloadCommand, LaunchCommandUsesTheNameAsPackage) {
    EXPECT_EQ(LaunchDownloadCommand(L"http://h/g.apk", L"游戏", L"apk", L"http://h/i.png"),
              L"qel:download|url=http://h/g.apk|name=游戏|type=apk|size=|package=游戏|version=|icon=http://h/i.png");
}

TEST(ProgressText, SizeAndSpeedFormats) {
    struct Case {
        uint64_t done, total, speed;
        const wchar_t* text;
    } cases[] = {
        {500000, 999999, 1000, L" 500.0K / 1000.0K    ( 1000 KB/S ) "},
        {500000, 1000000, 1001, L" 0.5M / 1.0M    ( 1.00 MB/S ) "},
        {20000000, 1500000000, 0, L" 20.0M / 1.50G    ( 0 KB/S ) "},
        {1200000000, 1500000000, 2500, L" 1.20G / 1.50G    ( 2.50 MB/S ) "},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressText(c.done, c.total, c.speed), c.text);
}

EnginePoll At(int state, uint32_t now, uint64_t received, uint64_t total = 1000000) {
    EnginePoll poll;
    poll.state = state;
    poll.now = now;
    poll.received = received;
    poll.completed = received;
    poll.total = total;
    return poll;
}

TEST(DownloadPoller, StatesPercentSpeedAndOneReportPerFinish) {
    DownloadPoller poller;
    PollOutcome first = poller.Poll(At(2, 1000, 100000));
    EXPECT_STREQ(first.state, L"正在下载");
    EXPECT_EQ(first.percent, 10);
    EXPECT_FALSE(first.setDetail) << "no speed before a second sample";
    // 100 bytes/ms measured (100500 bytes in 1005 ms), shown as the mean with
    // the three earlier samples.
    PollOutcome second = poller.Poll(At(2, 2004, 200500));
    ASSERT_TRUE(second.setDetail);
    EXPECT_EQ(second.detail, ProgressText(200500, 1000000, 25));
    poller.Poll(At(10, 2504, 200500));
    poller.Poll(At(10, 3004, 200500));
    poller.Poll(At(2, 3504, 300000));
    poller.Poll(At(10, 4004, 300000));
    EXPECT_EQ(poller.pauseCount(), 2u);
    EXPECT_EQ(poller.highestSpeed(), 198u) << "99500 bytes in 501 ms";

    PollOutcome done = poller.Poll(At(11, 4504, 1000000));
    EXPECT_STREQ(done.state, L"下载完成,等待安装");
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(done.percent, 0);
    EXPECT_EQ(done.report, 1);
    EXPECT_EQ(poller.receivedBeforeReport(), 300000u);
    EXPECT_EQ(poller.Poll(At(11, 5004, 1000000)).report, -1) << "reported once";
    poller.Poll(At(2, 5504, 1000000));
    EXPECT_EQ(poller.Poll(At(12, 6004, 1000000)).report, 0) << "again after a new downloading poll";
}

TEST(DownloadPoller, UnknownSizeKeepsPercentAndLongConnectingRestarts) {
    DownloadPoller poller;
    for (int i = 1; i <= 60; ++i) {
        PollOutcome out = poller.Poll(At(0, 500 * i, 0, 0));
        EXPECT_STREQ(out.state, L"正在连接");
        EXPECT_FALSE(out.setPercent);
        EXPECT_FALSE(out.restart) << i;
    }
    EXPECT_TRUE(poller.Poll(At(0, 30500, 0, 0)).restart);
    EXPECT_FALSE(poller.Poll(At(0, 31000, 0, 0)).restart);
    PollOutcome failed = poller.Poll(At(12, 31500, 0, 0));
    EXPECT_STREQ(failed.state, L"下载失败");
    EXPECT_FALSE(failed.finished);
    EXPECT_EQ(failed.report, 0);
}

}  // namespace

namespace {

TEST(LaunchLink, ParsedOnlyInItsOwnShape) {
    struct Case {
        const wchar_t* text;
        int result;
        const wchar_t* url;
        const wchar_t* name;
        const wchar_t* icon;
    } cases[] = {
        {L"/d TOBRELIN://aHR0cDovL2gvZy5hcGt8JUU2JUI4JUI4JUU2JTg4JThGfGh0dHA6Ly9oL2kucG5n", 1, L"http://h/g.apk",
         L"游戏", L"http://h/i.png"},
        {L"/D tobrelin://aHR0cDovL2guY24veHxu", 1, L"http://h.cn/x", L"n", L""},
        {L"/d tobrelin://aHR0cDovL2guY24veHxu extra", 0, L"", L"", L""},
        {L"/d tobrelin://aHR0cDovL2gvbm9uYW1l", 0, L"", L"", L""},
        {L"/x tobrelin://aHR0cDovL2guY24veHxu", 0, L"", L"", L""},
        {L"/d http://aHR0cDovL2guY24veHxu", 0, L"", L"", L""},
    };
    CCommonHelper helper;
    for (const Case& c : cases) {
        QelDownloadSpace::QelDownLoadInfo link{};
        ASSERT_EQ(helper.ParseLaunchArgument(c.text, link), c.result) << qel_test::Utf8(c.text);
        EXPECT_STREQ(link.url, c.url);
        EXPECT_STREQ(link.name, c.name);
        EXPECT_STREQ(link.rest, c.icon);
    }
    // The whole command line: the name serves as the package, the type is
    // what follows the URL's last dot.
    ASSERT_EQ(helper.BuildLaunchDownloadCommand(L"\"QelPhoneManager.exe\" /d tobrelin://aHR0cDovL2guY24veHxu"), 1);
    EXPECT_EQ(g_strPendingDownloadCommand, L"qel:download|url=http://h.cn/x|name=n|type=cn/x|size=|package=n|version=|icon=");
    EXPECT_EQ(helper.BuildLaunchDownloadCommand(L"\"QelPhoneManager.exe\""), 0);
    EXPECT_TRUE(g_strPendingDownloadCommand.IsEmpty());
}

}  // namespace
