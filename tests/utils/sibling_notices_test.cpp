// The sibling programs' single-instance check, the notices to their windows
// and the text message to the main program's window, between real
// processes: probes play the windows and print what reaches them.
#include "QelUtils.h"
#include "probe_copy.h"

#include <gtest/gtest.h>

using namespace qel_test;

namespace {

// Serves both as the title passed to the instance check and as the window title the notices look
// for. The two must stay identical for the hand-over and the four download notices to reach the
// window.
const char kDownloadTitle[] = "Tobrelin下载管理器";
// The window title carries a version after the bare title that the instance check takes. Passing
// this longer text to the instance check gives 0 even on a second start.
const char kInstallerWindow[] = "Tobrelin安卓游戏安装器 4.00";

// Until something another process starts shows, at most the sibling
// hand-over's own ten seconds.
template <typename Check>
bool Eventually(Check check) {
    // Tick counts are unsigned, so the difference stays right even if the counter wraps to zero
    // during the wait.
    const DWORD start = GetTickCount();
    while (!check()) {
        if (GetTickCount() - start > 10000) return false;
        Sleep(50);
    }
    return true;
}

}  // namespace

TEST(SingleInstance, SecondStartHandsItsCommandLineToTheFirst) {
    ProbeCopy copy;
    ChildProcess first, second;
    ASSERT_TRUE(copy.Start(first));
    ASSERT_TRUE(copy.Start(second));

    // The order matters: the first probe must have made its check and opened its window before the
    // second asks, because the command line is delivered to that window.
    EXPECT_EQ("0", Ask(first, std::string("instance ") + kDownloadTitle + " ignored"));
    ASSERT_EQ("ok", Ask(first, std::string("window Farnwick ") + kDownloadTitle));

    EXPECT_EQ("1", Ask(second, std::string("instance ") + kDownloadTitle + " /d tobrelin://游戏"));
    // dwData is the sibling's row; the text travels with its terminator.
    EXPECT_EQ("copydata 3 34 /d tobrelin://游戏\\0", NextLine(first));
}

TEST(SingleInstance, InstallerIsRecognisedByItsBareTitleAndFoundWithItsVersion) {
    ProbeCopy copy;
    ChildProcess first, second;
    ASSERT_TRUE(copy.Start(first));
    ASSERT_TRUE(copy.Start(second));
    // Asked from the test process itself, so an installer window already open on the desktop would
    // break this line.
    EXPECT_EQ(0, QelUtilsBase::CheckQelInstallerIsAlreadyExisted());

    EXPECT_EQ("0", Ask(first, "instance Tobrelin安卓游戏安装器 a"));
    ASSERT_EQ("ok", Ask(first, std::string("window Farnwick ") + kInstallerWindow));
    EXPECT_EQ(1, QelUtilsBase::CheckQelInstallerIsAlreadyExisted());

    EXPECT_EQ("1", Ask(second, "instance Tobrelin安卓游戏安装器 b"));
    // The installer's row is 0, and one letter plus terminator gives 4 bytes.
    EXPECT_EQ("copydata 0 4 b\\0", NextLine(first));
}

TEST(SingleInstance, TitlesOutsideTheTableNeverCount) {
    ProbeCopy copy;
    ChildProcess first, second;
    ASSERT_TRUE(copy.Start(first));
    ASSERT_TRUE(copy.Start(second));
    // The first has the version attached, the second differs only in the case of its first letter,
    // and the third is the main program's window title. Both probes get 0, so a repeated start
    // under such a title isn't noticed either.
    for (const char* title : {"Tobrelin安卓游戏安装器 4.00", "tobrelin下载管理器", "Tobrelin游戏助手"}) {
        EXPECT_EQ("0", Ask(first, std::string("instance ") + title + " x")) << title;
        EXPECT_EQ("0", Ask(second, std::string("instance ") + title + " x")) << title;
    }
}

TEST(SingleInstance, EarlierInstanceWithoutWindowIsEnded) {
    // The copy runs under the download manager's file name, and neither probe opens a window, so
    // there is nothing to hand the command line to.
    ProbeCopy copy(L"QelDownload.exe");
    ChildProcess stuck, next;
    ASSERT_TRUE(copy.Start(stuck));
    ASSERT_TRUE(copy.Start(next));
    EXPECT_EQ("0", Ask(stuck, std::string("instance ") + kDownloadTitle + " x"));
    EXPECT_EQ("0", Ask(next, std::string("instance ") + kDownloadTitle + " x"));
    // The earlier process ends with exit code -1, and the later one is told 0, as if it were the
    // first.
    EXPECT_EQ(-1, stuck.Wait());
    // Both processes share one file name, so this answer shows that the later one did not end
    // itself along with the other.
    EXPECT_EQ(std::to_string(next.Pid()), Ask(next, "pid"));
}

TEST(Notices, SentOrPostedToTheSiblingsWindow) {
    struct Case {
        const char* notice;
        const char* title;
    } cases[] = {
        {"installer", kInstallerWindow},
        {"update", "Tobrelin在线升级"},
        {"guide", "Tobrelin连接向导"},
        {"download", kDownloadTitle},
        {"pause", kDownloadTitle},
        {"remove", kDownloadTitle},
        {"resume", kDownloadTitle},
    };
    ProbeCopy copy;
    ChildProcess sibling, host;
    ASSERT_TRUE(copy.Start(sibling));
    ASSERT_TRUE(copy.Start(host));
    // Each round opens one window and closes it again, so a notice can't reach a window left from
    // the round before. The two notices carry different numbers, so a line left over from the sent
    // one can't pass for the posted one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        ASSERT_EQ("ok", Ask(sibling, std::string("window Farnwick ") + c.title));
        EXPECT_EQ("ok", Ask(host, std::string("notice ") + c.notice + " 1029 7 9 0"));
        EXPECT_EQ("message 1029 7 9 sent", NextLine(sibling));
        EXPECT_EQ("ok", Ask(host, std::string("notice ") + c.notice + " 1030 8 10 1"));
        EXPECT_EQ("message 1030 8 10 posted", NextLine(sibling));
        ASSERT_EQ("ok", Ask(sibling, "close"));
    }
}

TEST(Notices, OnlyTheSiblingClassIsAddressed) {
    ProbeCopy copy;
    ChildProcess impostor, host;
    ASSERT_TRUE(copy.Start(impostor));
    ASSERT_TRUE(copy.Start(host));
    // The title is the right one and only the class differs from Farnwick, so a search by title
    // alone would find this window.
    ASSERT_EQ("ok", Ask(impostor, "window - Tobrelin在线升级"));
    // The host answers ok although no window takes the notice, so that answer is no proof of
    // delivery.
    EXPECT_EQ("ok", Ask(host, "notice update 1029 1 1 0"));
    // A sent notice would have been printed before this answer.
    EXPECT_EQ("ok", Ask(impostor, "close"));
}

TEST(Notices, MissingDownloadManagerIsStartedFromTheHostsFolder) {
    ProbeCopy host;
    // The same probe program stands in for the download manager, under the file name and in the
    // folder where the host looks for it.
    ASSERT_TRUE(CopyFileTo(host.exe, host.dir / L"QelDownload.exe"));
    ChildProcess probe;
    ASSERT_TRUE(host.Start(probe));
    EXPECT_EQ("ok", Ask(probe, "notice download 1029 1 1 1"));
    HWND window = nullptr;
    ASSERT_TRUE(Eventually([&] { return (window = FindWindowW(L"Farnwick", L"Tobrelin下载管理器")) != nullptr; }));
    // The started process is no ChildProcess of this test, so its window is closed by message,
    // without waiting for it to go.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST(Navigate, AddressNoProgramHandlesGoesToTheBrowser) {
    // A browser that is already running would satisfy the wait below without Navigate doing
    // anything. Stopping here also keeps KillProcess at the end from ending it.
    ASSERT_EQ(0, QelUtilsBase::FindProcess(L"iexplore.exe"));
    QelUtilsBase::Navigate(L"qelnohandler:page");
    EXPECT_TRUE(Eventually([] { return QelUtilsBase::FindProcess(L"iexplore.exe") == 1; }));
    QelUtilsBase::KillProcess(L"iexplore.exe", 0);
}

TEST(MainWindowMessage, TextWithoutTerminatorOrNothingWithoutTheWindow) {
    EXPECT_EQ(0, QelUtilsBase::SendMsg(L"downmsg:x"));
    ProbeCopy copy;
    ChildProcess main;
    ASSERT_TRUE(copy.Start(main));
    ASSERT_EQ("ok", Ask(main, "window - Tobrelin游戏助手"));

    // Unlike the hand-over between siblings, the size leaves the terminator out: 18 UTF-16 units
    // give 36 bytes.
    EXPECT_EQ(1, QelUtilsBase::SendMsg(L"appUpdateInfo:游戏|1"));
    // SendMessage returns after the window has handled it.
    EXPECT_EQ("copydata 0 36 appUpdateInfo:游戏|1", NextLine(main));
    // Empty text is still delivered, with a size of 0, and counts as success. Only the absent
    // window gives 0.
    EXPECT_EQ(1, QelUtilsBase::SendMsg(L""));
    EXPECT_EQ("copydata 0 0 ", NextLine(main));
}
