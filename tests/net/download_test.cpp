// Both download managers against the web stand-in and the two engines in
// the "xl" folder: whole downloads with their notices in order, pause and
// resume, an existing target, refused links.
#include "QelUtils.h"
#include "download_host.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

using namespace qel_test;
using QelDownloadSpace::_QelDownloadTask;

namespace {

const int kAdded = QelDownloadSpace::QelChangeAdded;
const int kStatus = QelDownloadSpace::QelChangeStatus;
const int kProgress = QelDownloadSpace::QelChangeProgress;
const int kRemoved = QelDownloadSpace::QelChangeRemoved;

std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed + i / 4096) & 0xFF);
    return bytes;
}

class DownloadFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running());
        ASSERT_TRUE(WebStandIn::Reset());
        QelDownloadSpace::QelDownSetting setting = {};
        ASSERT_TRUE(QelUtilsBase::ReadDownConfig(&setting));
        lstrcpynW(setting.SavePath, saves_.Path().c_str(), 260);
        ASSERT_TRUE(QelUtilsBase::SaveDownConfig(&setting));
    }
    // The file a task of this test's manager writes for the address's name.
    std::wstring Saved(const std::wstring& name) const { return saves_ / name; }
    std::string Url(const std::string& file) const { return WebStandIn::UrlUtf8("/files/" + file); }

    TempDir saves_;
};

class DownloadManagers : public DownloadFixture, public testing::WithParamInterface<int> {};

// Only the notices a host acts on, without the progress samples.
std::vector<Notice> Milestones(const std::vector<Notice>& notices) {
    std::vector<Notice> kept;
    for (const Notice& n : notices)
        if (n.status != kProgress) kept.push_back(n);
    return kept;
}

}  // namespace

TEST_P(DownloadManagers, DownloadsAFileWithItsNoticesInOrder) {
    const std::string bytes = Pattern(300 * 1024, GetParam());
    ASSERT_TRUE(WebStandIn::PutFile("game.apk", bytes));
    ManagerHost host(GetParam());
    const int id = host.Add(DownloadLink(Url("game.apk"), "游戏"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(host.WaitFor([](const Notice& n) { return n.type == 1 && n.status == kAdded; }));
    ASSERT_TRUE(host.WaitForTask(id, kRemoved));

    // Added, started, finished (its last sample first), then removed from
    // the list; the history gained it.
    const std::vector<Notice> mine = host.NoticesOf(id);
    ASSERT_GE(mine.size(), 4u) << ToString(mine);
    EXPECT_EQ((std::vector<Notice>{{0, kAdded, 0, id, -1}, {0, kStatus, 0, id, -1}, {0, kStatus, 0, id, -1},
                                   {0, kRemoved, 0, id, -1}}),
              Milestones(mine))
        << ToString(mine);
    EXPECT_EQ(kProgress, mine[mine.size() - 3].status) << ToString(mine);

    const std::wstring file = Saved(GetParam() == 1 ? L"game.apk" : L"游戏.apk");
    EXPECT_TRUE(ReadFileBytes(file) == bytes) << Utf8(file);
    const _QelDownloadTask task = host.Task(id);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusFinished, task.status);
    EXPECT_EQ(bytes.size(), task.size);
    const unsigned crc = QelUtilsBase::CalcFileCrcFast(file.c_str());
    EXPECT_EQ(crc, task.crc);

    // The host shows the history entry, then deletes it with its file.
    EXPECT_EQ(1, host.Manager()->ui_AddHistory(crc, [](_QelDownloadTask*) { return 0; }));
    EXPECT_EQ(0, host.Manager()->ui_AddHistory(crc, [](_QelDownloadTask*) { return 0; }));
    host.Manager()->ui_DeleteHistory(crc, [](int row) { EXPECT_EQ(0, row); });
    EXPECT_FALSE(FileExists(file));
}

TEST_P(DownloadManagers, PausedDownloadGoesOnFromItsBytes) {
    const std::string bytes = Pattern(64 * 1024 * 24, GetParam());
    ASSERT_TRUE(WebStandIn::PutFile("big.apk", bytes));
    ASSERT_TRUE(WebStandIn::SetFault("/files/big.apk", "slow", 250, 1));
    ManagerHost host(GetParam());
    const int id = host.Add(DownloadLink(Url("big.apk"), "大游戏"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == id && n.status == kProgress; }));
    const int row = host.Task(id).listRow;
    ASSERT_EQ(0, row);
    EXPECT_EQ(1, host.Manager()->PauseDownloadTask(row));
    ASSERT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == id && n.status == kStatus; }));
    for (int i = 0; i < 100 && host.Task(id).status != QelDownloadSpace::QelDownStatusPaused; ++i) Sleep(100);
    const _QelDownloadTask paused = host.Task(id);
    ASSERT_EQ(QelDownloadSpace::QelDownStatusPaused, paused.status);

    EXPECT_EQ(1, host.Manager()->StartDownloadTask1(id));
    ASSERT_TRUE(host.WaitForTask(id, kRemoved)) << ToString(host.NoticesOf(id));
    const std::wstring file = Saved(GetParam() == 1 ? L"big.apk" : L"大游戏.apk");
    EXPECT_TRUE(ReadFileBytes(file) == bytes);
    // The second request asked only for the bytes not yet there.
    const auto requests = WebStandIn::RequestsTo("/files/big.apk");
    ASSERT_GE(requests.size(), 2u);
    const std::string range = requests.back().Header("Range");
    EXPECT_EQ(0u, range.find("bytes=")) << range;
    EXPECT_NE("bytes=0-", range);
}

TEST_P(DownloadManagers, RefusedLinksMakeNoTask) {
    ManagerHost host(GetParam());
    EXPECT_EQ(-1, host.Add(L""));
    EXPECT_EQ(-2, host.Add(L"/d http://example.cn/game.apk"));
    EXPECT_EQ(-2, host.Add(L"/x tobrelin://aGVsbG8="));
    EXPECT_TRUE(host.Notices().empty());
}



TEST_F(DownloadFixture, ExistingTargetIsTakenAsFinishedWithoutAFetch) {
    ASSERT_TRUE(WriteFileBytes(Saved(L"there.apk"), "already here"));
    ManagerHost host(1);
    const int id = host.Add(DownloadLink(Url("there.apk"), "已有"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(host.WaitForTask(id, kRemoved));
    EXPECT_EQ((std::vector<Notice>{{0, kAdded, 0, id, -1}, {0, kProgress, 0, id, -1}, {0, kStatus, 0, id, -1},
                                   {0, kRemoved, 0, id, -1}}),
              host.NoticesOf(id))
        << ToString(host.NoticesOf(id));
    EXPECT_TRUE(host.WaitFor([](const Notice& n) { return n.type == 1 && n.status == kAdded; }));
    EXPECT_TRUE(WebStandIn::RequestsTo("/files/there.apk").empty());
    EXPECT_EQ("already here", ReadFileBytes(Saved(L"there.apk")));
}

// A task that finishes before the host has given it a row leaves the list
// all the same: the host would otherwise show it for good.
TEST_F(DownloadFixture, TaskFinishedBeforeItHasARowLeavesTheListToo) {
    ASSERT_TRUE(WriteFileBytes(Saved(L"early.apk"), "already here"));
    ManagerHost host(1);
    const int id = host.Add(DownloadLink(Url("early.apk"), "早"), false);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(host.WaitForTask(id, kRemoved)) << ToString(host.NoticesOf(id));
}

TEST_P(DownloadManagers, UnknownSchemeFailsTheTask) {
    ManagerHost host(GetParam());
    const int id = host.Add(DownloadLink("gopher://127.0.0.1/game.apk", "怪"));
    ASSERT_GT(id, 0);
    for (int i = 0; i < 100 && host.Task(id).status != QelDownloadSpace::QelDownStatusFailed; ++i) Sleep(100);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusFailed, host.Task(id).status);
    EXPECT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == id && n.status == kStatus; }));
    EXPECT_FALSE(FileExists(Saved(L"game.apk")));
    EXPECT_FALSE(FileExists(Saved(L"怪.apk")));
}

TEST_P(DownloadManagers, TaskMethodsFindTheTaskByItsIdWhateverItsRow) {
    for (const char* name : {"first.apk", "second.apk"}) {
        ASSERT_TRUE(WebStandIn::PutFile(name, Pattern(64 * 1024 * 24, GetParam())));
        ASSERT_TRUE(WebStandIn::SetFault(std::string("/files/") + name, "slow", 250, 1));
    }
    ManagerHost host(GetParam());
    const int first = host.Add(DownloadLink(Url("first.apk"), "一"));
    const int second = host.Add(DownloadLink(Url("second.apk"), "二"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // The host shows the second task above the first: rows no longer follow
    // the ids, and neither do positions in the manager's list.
    host.Manager()->ui_DeleteItem(first, [](int) {});
    ASSERT_EQ(0, host.Task(second).listRow);
    ASSERT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == second && n.status == kProgress; }));
    EXPECT_EQ(1, host.Manager()->PauseDownloadTask1(second));
    for (int i = 0; i < 100 && host.Task(second).status != QelDownloadSpace::QelDownStatusPaused; ++i) Sleep(100);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusPaused, host.Task(second).status);
    // A task the host has deleted, and an id never given, are reached no more.
    EXPECT_EQ(0, host.Manager()->PauseDownloadTask1(first));
    EXPECT_EQ(0, host.Manager()->PauseDownloadTask1(123456));
}

// The host may act on a task before it has given the task a row.
TEST_P(DownloadManagers, TaskWithoutARowIsPausedContinuedAndRemovedByItsId) {
    ASSERT_TRUE(WebStandIn::PutFile("norow.apk", Pattern(64 * 1024 * 24, GetParam())));
    ASSERT_TRUE(WebStandIn::SetFault("/files/norow.apk", "slow", 250));
    ManagerHost host(GetParam());
    const int id = host.Add(DownloadLink(Url("norow.apk"), "无行"), false);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == id && n.status == kProgress; }));
    ASSERT_EQ(-1, host.Task(id).listRow);
    EXPECT_EQ(1, host.Manager()->PauseDownloadTask1(id));
    EXPECT_TRUE(host.WaitForStatus(id, QelDownloadSpace::QelDownStatusPaused));
    EXPECT_EQ(1, host.Manager()->StartDownloadTask1(id));
    EXPECT_TRUE(host.WaitForStatus(id, QelDownloadSpace::QelDownStatusDownloading));
    EXPECT_EQ(1, host.Manager()->RemoveDownloadTask1(id));
    EXPECT_TRUE(host.WaitForTask(id, kRemoved)) << ToString(host.NoticesOf(id));
}

TEST_P(DownloadManagers, RemovingARunningTaskDropsItsPartialData) {
    ASSERT_TRUE(WebStandIn::PutFile("gone.apk", Pattern(64 * 1024 * 24, GetParam())));
    ASSERT_TRUE(WebStandIn::SetFault("/files/gone.apk", "slow", 250));
    ManagerHost host(GetParam());
    const int id = host.Add(DownloadLink(Url("gone.apk"), "删"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(host.WaitFor([&](const Notice& n) { return n.id == id && n.status == kProgress; }));
    EXPECT_EQ(1, host.Manager()->RemoveDownloadTask(0));
    ASSERT_TRUE(host.WaitForTask(id, kRemoved));
    // The task stays listed until the host deletes its row.
    EXPECT_EQ(0, host.Task(id).listRow);
    host.Manager()->ui_DeleteItem(id, [](int row) { EXPECT_EQ(0, row); });
    EXPECT_EQ(-1, host.Task(id).seed);
    const std::wstring target = Saved(GetParam() == 1 ? L"gone.apk" : L"删.apk");
    for (const wchar_t* partial : {L"", L".td", L".td.cfg", L".qdl", L".qdl.cfg"})
        EXPECT_FALSE(FileExists(target + partial)) << Utf8(target + partial);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, DownloadManagers, testing::Values(1, 2));
