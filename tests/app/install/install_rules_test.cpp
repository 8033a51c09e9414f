// The install rules: the row text of each install result, the scheduler's
// state changes and the line of statistics event 403.
#include <gtest/gtest.h>

#include <string>

#include "install/install_rules.h"
#include "install/scheduler_timers.h"
#include "support/test_files.h"

#include <windows.h>

namespace {

// Each row compares the whole text, so codes that share a wording (12 with 13, 16 with 17) are
// still checked one by one. The last six rows expect the plain failure text: 0 and 2 lie below the
// codes with a text of their own, 21, 24 and 32 in the gaps between them, and 2001 far above.
TEST(InstallResultText, EachCodeHasItsText) {
    struct Case {
        unsigned code;
        const wchar_t* text;
    } cases[] = {
        {4, L"安装失败：卸载APK异常！"},
        {5, L"安装失败：运行ADB异常！"},
        {6, L"安装失败：ADB PUSH失败！"},
        {7, L"安装失败：手机系统版本不支持！"},
        {8, L"安装失败：手机分辨率不支持！"},
        {9, L"安装失败：手机CPU型号不支持！"},
        {10, L"安装失败：复制数据包错误！"},
        {11, L"安装失败：安装APK无结果！"},
        {12, L"安装失败：解压配置文件失败！"},
        {13, L"安装失败：解压配置文件失败！"},
        {14, L"安装失败：没有外置存储卡！"},
        {15, L"安装失败：解压GPK失败，电脑磁盘空间不足！"},
        {16, L"安装失败：解压GPK失败，文件损坏！"},
        {17, L"安装失败：解压GPK失败，文件损坏！"},
        {18, L"安装失败：获取手机信息失败或手机连接已断开！"},
        {19, L"安装失败：数据包路径无效！"},
        {20, L"安装失败：手机或存储卡空间不足！"},
        {22, L"安装失败：和已装应用签名不一致！"},
        {23, L"安装失败：安装包尚未签名！"},
        {33, L"安装失败：应用证书无效！"},
        {0, L"安装失败！"},
        {2, L"安装失败！"},
        {21, L"安装失败！"},
        {24, L"安装失败！"},
        {32, L"安装失败！"},
        {2001, L"安装失败！"},
    };
    for (const Case& c : cases) EXPECT_EQ(InstallResultText(c.code), c.text) << c.code;
}

// PromotedState gets the row's text and the two flags and returns the text to show next. A missing
// phone outweighs auto install: a finished download with flags 1 and 0 ends at 请连接设备, not in the
// queue.
TEST(Scheduling, TimerTwoMovesRowsByAutoInstallAndPhone) {
    struct Case {
        const wchar_t* state;
        int autoInstall, connected;
        const wchar_t* next;  // empty: unchanged
    } cases[] = {
        {L"下载完成,等待安装", 1, 1, L"安装队列中,准备安装"},
        {L"下载完成,等待安装", 1, 0, L"请连接设备"},  // queued, then marked as needing a phone in one tick
        {L"下载完成,等待安装", 0, 1, L""},
        {L"下载完成,等待安装", 0, 0, L"请连接设备"},
        {L"安装队列中,准备安装", 0, 0, L"请连接设备"},
        {L"安装队列中,准备安装", 1, 1, L""},
        {L"请连接设备", 1, 1, L"等待安装"},  // the next tick queues it
        {L"请连接设备", 0, 1, L"等待安装"},
        {L"请连接设备", 1, 0, L""},
        {L"安装失败！", 1, 0, L""},
        {L"正在检测安装环境...", 1, 0, L""},
        {L"正在下载", 1, 1, L""},
    };
    // On a failure the two flags are printed run together, so "10" means auto install on and no
    // phone.
    for (const Case& c : cases)
        EXPECT_EQ(PromotedState(c.state, c.autoInstall, c.connected), c.next)
            << static_cast<int>(c.autoInstall) << c.connected;
}

// Only a row still in the queue can be withdrawn, and only when the second argument is 0. A row
// already checking its environment gives the empty text, no change, even with 0.
TEST(Scheduling, QueueAndWithdrawal) {
    EXPECT_TRUE(IsQueuedForInstall(L"安装队列中,准备安装"));
    EXPECT_FALSE(IsQueuedForInstall(L"正在检测安装环境..."));
    EXPECT_FALSE(IsQueuedForInstall(L"等待安装"));
    EXPECT_EQ(WithdrawnState(L"安装队列中,准备安装", 0), L"等待安装");
    EXPECT_EQ(WithdrawnState(L"安装队列中,准备安装", 1), L"");
    EXPECT_EQ(WithdrawnState(L"正在检测安装环境...", 0), L"");
}

TEST(Scheduling, TimerPeriodsComeFromTheSettingsOrTheirDefaults) {
    qel_test::TempDir folder;
    const std::wstring ini = folder / L"qelSet.ini";
    const unsigned defaults[] = {2000, 1000, 500, 200};
    // The ini file does not exist yet, so each timer falls back to its default. Timers count from
    // 1 and the array from 0: timer 3 expects defaults[2], 500.
    for (int timer = 1; timer <= 4; ++timer) EXPECT_EQ(SchedulerTimerMs(ini, timer), defaults[timer - 1]) << timer;
    EXPECT_EQ(SchedulerTimerMs(ini, 5), 0u);
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
        int timer;
        unsigned ms;
    } cases[] = {
        {L"install", L"300", 1, 300},
        {L"queue", L"150", 2, 150},
        {L"uninstall", L"100", 3, 100},
        {L"animate", L"50", 4, 50},
        {L"install", L"0", 1, 2000},       // never firing: the default
        {L"queue", L"-5", 2, 1000},
        {L"uninstall", L"9000", 3, 500},   // a bench shortens, never lengthens
        {L"animate", L"x", 4, 200},
    };
    // The cases share one ini file and each reads back the key it has just written, so a later row
    // replaces an earlier value: install goes from 300 to 0, and its period from 300 back to 2000.
    for (const Case& c : cases) {
        ASSERT_TRUE(WritePrivateProfileStringW(L"timers", c.key, c.value, ini.c_str()));
        EXPECT_EQ(SchedulerTimerMs(ini, c.timer), c.ms) << qel_test::Utf8(c.key) << " " << qel_test::Utf8(c.value);
    }
}

TEST(InstallStatistics, TwentySixFieldsInOrder) {
    InstallStatistics stat;
    stat.pendingCount = 4;
    stat.startTime = 1700000000;
    stat.duration = 12;
    stat.packageName = "com.a.b";
    stat.versionName = "1.2";
    stat.typeFound = "game";
    stat.result = "successsful";
    stat.appVersion = "4.10.0.1";
    stat.size = 12345;
    stat.versionCode = 7;
    // The first property, a single blank, becomes field 4, ahead of the start time; the other ten
    // follow it as fields 6 to 15.
    const std::string props[11] = {" ", "Pix", "480", "arm", "19", "8600", "aa:bb", "100", "50", "200", "90"};
    // Comparing the whole line pins order and separators together. The empty field 21, between
    // game and 12, keeps its plus sign, so the duration stays field 22.
    EXPECT_EQ(InstallStatisticsLine(stat, props),
              "403+4+0+ +1700000000+Pix+480+arm+19+8600+aa:bb+100+50+200+90+com.a.b+12345+7+1.2+game++12+"
              "successsful+qel+1+4.10.0.1");
}

}  // namespace
