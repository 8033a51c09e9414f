// The statistics manager against the web stand-in: each public call becomes
// one POST whose body the stand-in records, app-update checks reach the
// receiver window and the app-list path, and the UI counter file goes only
// after a reply that decodes.
#include "QelGpk.h"
#include "QelNet.h"
#include "QelUtils.h"
#include "package_fixtures.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace qel_test;

namespace {

// These tests call the statistics manager and then read what a local web server logged. The
// manager's work goes on after a call returns, so the tests poll: WaitRequests waits for the log
// to reach a given length, and BodyJson strips the tag from a body and decodes the rest to JSON.
// The log is only cleared in SetUp, so a test that posts several times has to count upwards. The
// update notice takes another route, as a window message that the test thread must pump itself.
const char kStatPath[] = "/pc/stat.php";

// Requests to a path once there are `count` of them (a minute at most).
std::vector<StandInRequest> WaitRequests(const std::string& path, size_t count) {
    std::vector<StandInRequest> requests;
    // The log is fetched anew inside the condition, so the last look is what gets returned. After
    // a timeout that list is shorter than asked, so callers check its size.
    for (int i = 0; i < 600 && (requests = WebStandIn::RequestsTo(path)).size() < count; ++i) Sleep(100);
    return requests;
}

Json::Value BodyJson(const std::string& body, const std::string& tag) {
    const std::string prefix = "QELVER=1000&" + tag + "=";
    // The version and the tag must open the body, because all that follows the prefix is taken as
    // the coded JSON.
    EXPECT_EQ(0u, body.find(prefix)) << body;
    const std::string json = qel_fixture::DecodeFormTextCode(body.substr(prefix.size()));
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &root, nullptr)) << json;
    return root;
}

// The receiver window of the package library's hook: what the last
// app-update notice carried, and how many came.
QelGpkSpace::QelAppUpdateOnline g_seen;
// Neither this count nor the record above needs a lock, because a window procedure runs on the
// thread that created the window, here the test thread.
int g_notices = 0;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without the first test, a message id of 0 would match WM_NULL.
    if (message && message == GetApkUpdateMessage()) {
        // The record is copied while the message is being handled, so the test does not depend on
        // the sender's memory later.
        g_seen = *reinterpret_cast<QelGpkSpace::QelAppUpdateOnline*>(lParam);
        ++g_notices;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class StatisticsManager : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running());
        ASSERT_TRUE(WebStandIn::Reset());
        manager_ = QelStatisticsManager::GetStatisticsInstance();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override { QelStatisticsManager::ReleaseStatisticsInstance(); }
    QelStatisticsManager* manager_ = nullptr;
};

}  // namespace

TEST_F(StatisticsManager, EachRecordIsPostedAsOneTaggedBody) {
    // The records are zeroed first, so fields the test does not set have a known value.
    QelStatsSpace::QelDownloadFileStats download = {};
    lstrcpyW(download.appname, L"游戏");
    download.status = 1;
    QelStatsSpace::QelApkUpdateStats update = {};
    strcpy(update.packagename, "com.example.game");
    QelStatsSpace::QelWdjConnectStats connect = {};
    connect.connect_status = 1;
    const struct {
        std::function<void()> post;
        const char* tag;
        const char* key;
        const char* value;
    } cases[] = {
        {[&] { manager_->PostDownloadFileStats(&download); }, "DOWNLOADINFO", "appname", "游戏"},
        {[&] { manager_->PostApkUpdateStats(&update); }, "APKUPDATEINFO", "packagename", "com.example.game"},
        {[&] { manager_->PostWdjConnectStats(&connect); }, "WDJCONNECTINFO", "connect_status", "1"},
    };
    // The first case waits for one request, the second for two, the third for three; back() is
    // then the request of the current case.
    size_t count = 0;
    for (const auto& c : cases) {
        c.post();
        const auto requests = WaitRequests(kStatPath, ++count);
        ASSERT_EQ(count, requests.size()) << c.tag;
        EXPECT_EQ("POST", requests.back().method);
        const Json::Value json = BodyJson(requests.back().body, c.tag);
        const Json::Value& value = json[c.key];
        // Values arrive as JSON strings or as numbers; both are compared as text, so a
        // connect_status of 1 matches "1".
        EXPECT_EQ(c.value, value.isString() ? value.asString() : std::to_string(value.asInt())) << c.tag;
    }
    // Null records are not posted.
    manager_->PostDownloadFileStats(nullptr);
    manager_->PostApkUpdateStats(nullptr);
    manager_->PostWdjConnectStats(nullptr);
}

TEST_F(StatisticsManager, BareApkInstallIsReportedWithItsFileChecksum) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"game.apk", "not really an apk"));
    QelStatsSpace::AppInstallStats install = {};
    lstrcpynW(install.path, (dir / L"game.apk").c_str(), 260);
    QelGpkSpace::QelGpkInfoElement info = {};
    lstrcpyW(info.label, L"游戏");
    lstrcpyW(info.updateInfo.packageName, L"com.example.game");
    // 17 is the length in bytes of the text written to game.apk above.
    info.fileSize = 17;
    info.appSize = 17;  // the manifest names the file itself: a bare APK
    install.apptype = 1;
    install.operate = 0;
    manager_->PostInstallerInstallStats(&install, &info);
    const auto requests = WaitRequests(kStatPath, 1);
    ASSERT_EQ(1u, requests.size());
    char crc[16];
    // The checksum is expected as eight lower-case hex digits with leading zeros, so 0x1a2b would
    // read "00001a2b".
    snprintf(crc, sizeof crc, "%08x", QelUtilsBase::CalcFileCrc((dir / L"game.apk").c_str()));
    EXPECT_EQ(crc, BodyJson(requests[0].body, "INSTALLINFO")["appcrc32"].asString());
}

TEST_F(StatisticsManager, AppUpdateCheckReachesTheReceiverAndTheAppListPath) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.lpszClassName = L"QelNetReceiver";
    RegisterClassW(&windowClass);
    // A message-only window is never shown and gets no broadcasts, but it does receive messages
    // sent to its handle.
    HWND receiver = CreateWindowW(L"QelNetReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(receiver);
    ASSERT_EQ(1, RegisterReceiverHook(receiver));

    QelGpkSpace::QelGpkInfoElement info = {};
    info.updateInfo.state = 1;
    info.updateInfo.versionCode = 37;
    lstrcpyW(info.updateInfo.packageName, L"com.example.game");
    lstrcpyW(info.updateInfo.versionName, L"3.7");
    manager_->CheckApkUpdate(&info);
    // The notice can reach the window only while this thread takes messages, so the wait for the
    // request has to pump them too. It gives up after about 30 seconds (600 times 50 ms).
    for (int i = 0; i < 600 && WebStandIn::RequestsTo("/qel420/qel_applist_update.php").empty(); ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(50);
    }
    // The hook goes before the window, so that it is never registered for a window that no longer
    // exists.
    UnRegisterReceiverHook();
    DestroyWindow(receiver);
    EXPECT_EQ(1, g_notices);
    // The record went in with state 1 and the notice carries 3, while the version code arrives
    // unchanged.
    EXPECT_EQ(3, g_seen.state);
    EXPECT_EQ(37, g_seen.versionCode);
    const auto requests = WebStandIn::RequestsTo("/qel420/qel_applist_update.php");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].body.find("update=")) << requests[0].body;
    EXPECT_NE(std::string::npos, requests[0].body.find("&locale=cn")) << requests[0].body;
}

TEST_F(StatisticsManager, UiCountersAreDroppedOnlyAfterAReplyThatDecodes) {
    const std::wstring counters = std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\uiApplyStat.xml";
    QelStatsSpace::QELInstallerUIApplyInfo info = {};
    info.clickcount_install = 3;
    // A good status with an empty body keeps the file, and so does a decodable body with status
    // 500: deletion needs both a good status and a readable reply.
    const struct {
        int status;
        std::string reply;
        bool kept;
    } cases[] = {
        {404, "no such page", true},
        {500, qel_fixture::TextCode("{}"), true},
        {200, "", true},
        {200, qel_fixture::TextCode("{\"total\":0,\"rows\":[]}"), false},
    };
    size_t count = 0;
    for (const auto& c : cases) {
        // The file is written again for each case, so the result never rests on what the case
        // before left.
        ASSERT_TRUE(QelUtilsStats::SaveStatsUIApplyInfoTemp(info));
        ASSERT_TRUE(FileExists(counters));
        ASSERT_TRUE(WebStandIn::SetReply(kStatPath, c.reply, c.status));
        manager_->PostInstallerUIApplyStats(info);
        ++count;
        ASSERT_EQ(count, WaitRequests(kStatPath, count).size());
        // The job reads the reply after the stand-in logged the request: a
        // deletion shows within a few seconds, a kept file stays that long.
        bool exists = true;
        // The loop ends early once the file is gone; a kept file uses up all 30 looks, about three
        // seconds, and exists holds the last one.
        for (int i = 0; i < 30 && (exists = FileExists(counters)); ++i) Sleep(100);
        EXPECT_EQ(c.kept, exists) << c.status << " " << c.reply;
    }
}
