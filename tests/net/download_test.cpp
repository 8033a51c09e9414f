// Both download managers against the web stand-in and the two engines in
// the "xl" folder: whole downloads with their notices in order, pause and
// resume, an existing target, refused links, removal before the start, rows
// without a task.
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
// As long as the host waits for a notice.
const DWORD kBound = 60000;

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

class DownloadManagers : public DownloadFixture, public testing::WithParamInterface<int> {
protected:
    template <class Base>
    void RemoveAtOnce(OnRemoved onRemoved);
};

// Only the notices a host acts on, without the progress samples.
std::vector<Notice> Milestones(const std::vector<Notice>& notices) {
    std::vector<Notice> kept;
    for (const Notice& n : notices)
        if (n.status != kProgress) kept.push_back(n);
    return kept;
}

// No byte of the target is on disk, whole or as either engine's partial data.
void ExpectNothingWritten(const std::wstring& target) {
    for (const wchar_t* partial : {L"", L".td", L".td.cfg", L".qdl", L".qdl.cfg"})
        EXPECT_FALSE(FileExists(target + partial)) << Utf8(target + partial);
}

// A manager whose start jobs wait until a removal job has run, so that a
// removal asked at once after an add is handled before the task's start
// however the workers are scheduled. It tells when its added-task job has
// ended, and queues a marker notice: once the host has it, it has every
// notice queued before.
template <class Base>
class RemovalFirst : public Base {
public:
    RemovalFirst()
        : removed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), added_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~RemovalFirst() override {
        this->StopWork();
        CloseHandle(removed_);
        CloseHandle(added_);
    }
    bool AddJobEnded() { return WaitForSingleObject(added_, kBound) == WAIT_OBJECT_0; }
    void QueueMarker() {
        this->AddChangeNoticeData(0, -1, 0, QelDownloadSpace::QelChangeProgress, QelDownloadSpace::QelChangeHistory);
    }
    static bool IsMarker(const Notice& n) { return n.type == QelDownloadSpace::QelChangeHistory && n.status == kProgress; }

protected:
    int _AddTask(int id) override {
        const int result = Base::_AddTask(id);
        SetEvent(added_);
        return result;
    }
    int _StartTask(int id) override {
        WaitForSingleObject(removed_, kBound);
        return Base::_StartTask(id);
    }
    int _StopTask(int id) override {
        const int result = Base::_StopTask(id);
        SetEvent(removed_);
        return result;
    }

private:
    HANDLE removed_, added_;
};

// A manager with one worker that records the ids its task jobs carry; once
// Drain is back, every job posted before it has been handled.
template <class Base>
class TaskJobRecorder : public Base {
public:
    TaskJobRecorder() : drained_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        this->Stop();
        this->Start(1);
    }
    ~TaskJobRecorder() override {
        this->StopWork();
        CloseHandle(drained_);
    }
    using Base::InsertTask;
    bool Drain() {
        return this->PostJob(QelJobDownloadConfig, 0, 0, nullptr) &&
               WaitForSingleObject(drained_, kBound) == WAIT_OBJECT_0;
    }
    // Read after Drain only.
    std::vector<int> ids;

protected:
    int _StartTask(int id) override { return Record(id); }
    int _PauseTask(int id) override { return Record(id); }
    int _StopTask(int id) override { return Record(id); }
    int _DownloadConfig() override { return SetEvent(drained_) ? 1 : 0; }

private:
    int Record(int id) {
        ids.push_back(id);
        return 0;
    }
    HANDLE drained_;
};

// The row methods post a job for the task in the row, and nothing for a row
// that holds no task.
template <class Base>
void ExpectJobsOnlyForRowsWithATask() {
    TaskJobRecorder<Base> manager;
    _QelDownloadTask listed(L"game", L"http://127.0.0.1:9/game.apk");
    listed.seed = 42;
    listed.listRow = 0;
    ASSERT_EQ(1, manager.InsertTask(listed));
    for (auto method : {&QelDownloadManager::StartDownloadTask, &QelDownloadManager::PauseDownloadTask,
                        &QelDownloadManager::RemoveDownloadTask}) {
        const struct {
            int row, result;
        } cases[] = {{-1, 0}, {0, 1}, {1, 0}, {5, 0}};
        for (const auto& c : cases) EXPECT_EQ(c.result, (manager.*method)(c.row)) << c.row;
    }
    ASSERT_TRUE(manager.Drain());
    EXPECT_EQ((std::vector<int>{42, 42, 42}), manager.ids);
}

}  // namespace

// A task removed in its first second never starts: nothing is fetched or
// written for it, it never reaches the history, and no notice names it after
// its removal notice.
template <class Base>
void DownloadManagers::RemoveAtOnce(OnRemoved onRemoved) {
    const bool keep = onRemoved == OnRemoved::KeepRow;
    const std::string file = keep ? "kept.apk" : "dropped.apk", name = keep ? "留" : "弃";
    ASSERT_TRUE(WebStandIn::PutFile(file, Pattern(64 * 1024, GetParam())));
    auto* manager = new RemovalFirst<Base>;
    ManagerHost host(GetParam(), manager, onRemoved);
    const int id = host.Add(DownloadLink(Url(file), name), false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(1, manager->RemoveDownloadTask1(id));
    ASSERT_TRUE(manager->AddJobEnded());
    ASSERT_TRUE(host.WaitForTask(id, kRemoved));
    manager->QueueMarker();
    ASSERT_TRUE(host.WaitFor(RemovalFirst<Base>::IsMarker));

    // It may have been announced before its removal; nothing follows that.
    const std::vector<Notice> mine = host.NoticesOf(id);
    const std::vector<Notice> removed = {{0, kRemoved, 0, id, -1}};
    const std::vector<Notice> announced = {{0, kAdded, 0, id, -1}, {0, kRemoved, 0, id, -1}};
    EXPECT_TRUE(mine == removed || mine == announced) << ToString(mine);
    for (const Notice& n : host.Notices())
        EXPECT_FALSE(n.type == QelDownloadSpace::QelChangeHistory && n.status == kAdded) << ToString(host.Notices());
    EXPECT_TRUE(WebStandIn::RequestsTo("/files/" + file).empty());
    ExpectNothingWritten(Saved(Wide(GetParam() == 1 ? file : name + ".apk")));
    if (!keep) {
        EXPECT_EQ(-1, host.Task(id).seed);
        return;
    }
    // A task the host keeps stays as it was, and no job reaches it.
    const _QelDownloadTask task = host.Task(id);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusReady, task.status);
    EXPECT_EQ(-1, task.engineTaskId);
    EXPECT_EQ(0, host.Manager()->StartDownloadTask1(id));
}

TEST_P(DownloadManagers, TaskRemovedBeforeItsStartNeverStarts) {
    for (const OnRemoved onRemoved : {OnRemoved::KeepRow, OnRemoved::DeleteRow}) {
        SCOPED_TRACE(onRemoved == OnRemoved::KeepRow ? "the host keeps the row" : "the host deletes the row");
        if (GetParam() == 1)
            RemoveAtOnce<QelDownloadManager>(onRemoved);
        else
            RemoveAtOnce<QelDownloadManager2>(onRemoved);
    }
}

TEST_P(DownloadManagers, RowMethodsPostJobsOnlyForRowsWithATask) {
    if (GetParam() == 1)
        ExpectJobsOnlyForRowsWithATask<QelDownloadManager>();
    else
        ExpectJobsOnlyForRowsWithATask<QelDownloadManager2>();
}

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
    ExpectNothingWritten(Saved(GetParam() == 1 ? L"gone.apk" : L"删.apk"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, DownloadManagers, testing::Values(1, 2));
