// The update manager's component downloads through the download engine:
// put in place only when they are the file the configuration describes;
// the manager's release neither waits for a busy host nor stops the engine
// under another manager.
#include "download_host.h"
#include "support/test_files.h"
#include "update_host.h"

using namespace qel_test;

// These tests take a component through its full update. The web server offers a configuration with
// an address, MD5 and size, CheckForUpdates reports through the window whether an update is
// needed, and ManualUpdateProcess then downloads it. Answers arrive as messages to the test's
// window and collect in g_answers, so the waits decide when a result can be read. The file first
// lands in the download folder and replaces the user's copy only if it matches the description.
TEST_F(UpdateManager, VerifiedComponentReplacesTheUsersCopy) {
    const std::string fresh(40000, 'n');
    ASSERT_TRUE(WebStandIn::PutFile("VrbConfig.dat", fresh));
    ASSERT_TRUE(WriteFileBytes(UserFile(L"VrbConfig.dat"), "old data"));
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath,
                                    Config("2.0", WebStandIn::UrlUtf8("/files/VrbConfig.dat"), Md5Hex(fresh), fresh.size())));
    manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbConfig, window_, kCheckMessage);
    ASSERT_TRUE(WaitAnswers(1));
    EXPECT_EQ(1, g_answers[0].status2);

    ASSERT_EQ(1, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbConfig, window_, kDownloadMessage, 0));
    ASSERT_TRUE(WaitFinished());
    const Answer* done = Finished();
    EXPECT_EQ(QelNetSpace::QelUpdateVrbConfig, done->type);
    EXPECT_EQ(1, done->status1);
    EXPECT_EQ(std::wstring(QelUtilsBase::GetQelDownloadPath()) + L"\\VrbConfig.dat", done->text);
    EXPECT_TRUE(ReadFileBytes(UserFile(L"VrbConfig.dat")) == fresh);

    // The copy now is the one described: no update is needed any more.
    g_answers.clear();
    manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbConfig, window_, kCheckMessage);
    ASSERT_EQ(1u, g_answers.size());
    EXPECT_EQ(0, g_answers[0].status2);
}

TEST_F(UpdateManager, TamperedDownloadIsRefusedAndReplacesNothing) {
    const std::string described(40000, 'n');
    // The served file has the described length but other bytes, so the size agrees and only the
    // MD5 can give it away.
    ASSERT_TRUE(WebStandIn::PutFile("VrbCustom.dat", std::string(40000, 'x')));
    ASSERT_TRUE(WriteFileBytes(UserFile(L"VrbCustom.dat"), "old data"));
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath,
                                    Config("2.0", WebStandIn::UrlUtf8("/files/VrbCustom.dat"), Md5Hex(described),
                                           described.size())));
    manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbCustom, window_, kCheckMessage);
    ASSERT_TRUE(WaitAnswers(1));
    ASSERT_EQ(1, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbCustom, window_, kDownloadMessage, 0));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(0, Finished()->status1);
    // On failure the text carries a message for the user, where a successful download gives the
    // path of the file.
    EXPECT_EQ(L"下载新版本出错，请重试！", Finished()->text);
    EXPECT_EQ("old data", ReadFileBytes(UserFile(L"VrbCustom.dat")));
    // The refused file must not stay in the download folder either.
    EXPECT_FALSE(FileExists(std::wstring(QelUtilsBase::GetQelDownloadPath()) + L"\\VrbCustom.dat"));
}

TEST_F(UpdateManager, ReleaseReturnsWhileTheHostIsNotListening) {
    const std::string fresh(64 * 1024 * 40, 'n');
    // About 2.6 MB, served slowly, so the download is still running when the manager is released.
    ASSERT_TRUE(WebStandIn::PutFile("VrbConfig.dat", fresh));
    ASSERT_TRUE(WebStandIn::SetFault("/files/VrbConfig.dat", "slow", 500));
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config("2.0", WebStandIn::UrlUtf8("/files/VrbConfig.dat"),
                                                         Md5Hex(fresh), fresh.size())));
    manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbConfig, window_, kCheckMessage);
    ASSERT_TRUE(WaitAnswers(1));
    ASSERT_EQ(1, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbConfig, window_, kDownloadMessage, 0));
    // The download's progress report now waits for this thread, which, as a
    // host closing down, releases the manager instead of handling it.
    bool waiting = false;
    // The high word of GetQueueStatus tells what is in the queue now, and QS_SENDMESSAGE stands
    // for a message sent by another thread. Sleep does not handle sent messages, so the sender
    // stays blocked. A loop that pumped messages here would let it go and spoil the situation
    // under test.
    for (int i = 0; i < 600 && !(waiting = HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE); ++i) Sleep(10);
    EXPECT_TRUE(waiting);
    // Getting past this call is the main check: a release that waited for the blocked sender would
    // never return, as only this thread could answer it.
    QelUpdateManager::ReleaseUpdateInstance();
    manager_ = nullptr;
    // A download broken off halfway must not have become the user's copy.
    EXPECT_NE(fresh, ReadFileBytes(UserFile(L"VrbConfig.dat")));
}

TEST_F(UpdateManager, ReleasingItLeavesTheEngineRunningForTheDownloadManager) {
    // The game is 1 MiB and slowed while the component has 30000 bytes at full speed, so the
    // component is meant to finish with the game still on its way.
    const std::string game(64 * 1024 * 16, 'g'), fresh(30000, 'c');
    ASSERT_TRUE(WebStandIn::PutFile("game.apk", game));
    ASSERT_TRUE(WebStandIn::SetFault("/files/game.apk", "slow", 300, 1));
    ASSERT_TRUE(WebStandIn::PutFile("VrbCustom.dat", fresh));
    // A copy left from an earlier run could already match the description, and then no update
    // would be offered.
    DeleteFileW(UserFile(L"VrbCustom.dat").c_str());
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config("2.0", WebStandIn::UrlUtf8("/files/VrbCustom.dat"),
                                                         Md5Hex(fresh), fresh.size())));
    ManagerHost downloads(2);
    const int id = downloads.Add(DownloadLink(WebStandIn::UrlUtf8("/files/game.apk"), "游戏"));
    ASSERT_GT(id, 0);
    manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbCustom, window_, kCheckMessage);
    ASSERT_TRUE(WaitAnswers(1));
    ASSERT_EQ(1, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbCustom, window_, kDownloadMessage, 0));
    ASSERT_TRUE(WaitFinished());
    ASSERT_EQ(1, Finished()->status1);
    // Both managers used the engine; the update manager goes first.
    QelUpdateManager::ReleaseUpdateInstance();
    // The instance is gone, so the fixture must not keep a pointer to it.
    manager_ = nullptr;
    // The game has to arrive after the release: an engine stopped along with the update manager
    // would leave this wait without its notice. The status shows that the task was removed because
    // it finished and not because it failed.
    ASSERT_TRUE(downloads.WaitForTask(id, QelDownloadSpace::QelChangeRemoved)) << ToString(downloads.NoticesOf(id));
    EXPECT_EQ(QelDownloadSpace::QelDownStatusFinished, downloads.Task(id).status);
}
