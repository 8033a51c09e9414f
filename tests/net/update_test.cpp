// The update manager's check answers from the update configuration
// (newer, same, missing, cut short, unreadable).
#include "update_host.h"

using namespace qel_test;

TEST_F(UpdateManager, CheckIsAnsweredFromTheDownloadedConfiguration) {
    // The installer's own version is 4.0.
    const struct {
        const char* version;
        int update;
        const wchar_t* text;
    } cases[] = {{"4.00", 0, L""}, {"4.01", 1, L"新版本说明"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config(c.version, "http://h/setup.exe")));
        Restart();
        g_answers.clear();
        // The first check waits for the download; the second is answered at once.
        manager_->CheckForUpdates(QelNetSpace::QelUpdateInstallerSetup, window_, kCheckMessage);
        ASSERT_TRUE(WaitAnswers(1)) << c.version;
        manager_->CheckForUpdates(QelNetSpace::QelUpdateInstallerSetup, window_, kCheckMessage);
        ASSERT_EQ(2u, g_answers.size()) << c.version;
        for (const Answer& answer : g_answers) {
            EXPECT_EQ(QelNetSpace::QelUpdateInstallerSetup, answer.type);
            EXPECT_EQ(1, answer.status1);
            EXPECT_EQ(c.update, answer.status2) << c.version;
            EXPECT_EQ(c.text, answer.text) << c.version;
        }
    }
    EXPECT_EQ(2u, WebStandIn::RequestsTo(kConfigPath).size());
}

TEST_F(UpdateManager, FailedConfigurationDownloadsAnswerWithTheNetworkText) {
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config("9.0", "http://h/setup.exe")));
    const struct {
        const char* mode;
        long long arg;
    } faults[] = {{"404", 0}, {"truncate", 10}, {"badjson", 0}};
    for (const auto& fault : faults) {
        ASSERT_TRUE(WebStandIn::Reset());
        ASSERT_TRUE(WebStandIn::SetFault(kConfigPath, fault.mode, fault.arg));
        Restart();
        g_answers.clear();
        manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbConfig, window_, kCheckMessage);
        ASSERT_TRUE(WaitAnswers(1)) << fault.mode;
        EXPECT_EQ(0, g_answers[0].status1) << fault.mode;
        EXPECT_EQ(0, g_answers[0].status2) << fault.mode;
        EXPECT_EQ(L"检测更新失败，请检查您的网络！", g_answers[0].text) << fault.mode;
        // Nothing was published, so a later check asks the server again.
        EXPECT_EQ(0, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbConfig, window_, kDownloadMessage, 0));
    }
}
