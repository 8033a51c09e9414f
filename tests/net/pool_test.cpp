// The job pool: how many workers run, which handler each job kind reaches
// with which arguments, and what a stopped pool does.
#include "QelNet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// These tests post jobs to the pool and watch them arrive in a subclass that overrides its
// handlers. A worker thread calls the handler, which stores a line of text under a lock and then
// releases a semaphore once. The test thread takes one count through WaitCall for each job it
// expects and only then reads the list. This bound, in milliseconds, limits the waits, so a lost
// job fails a test and does not hang it.
const DWORD kBound = 10000;

// Records every handler call as text (one count of done_ each); a job of kind 0x2001 with a = -1
// blocks until all workers have entered one.
class RecordingPool : public QelThreadPool {
public:
    // The semaphore starts empty and holds at most 1000 counts not yet taken. The gate is
    // manual-reset, so one SetEvent lets every blocked worker through.
    RecordingPool()
        : done_(CreateSemaphoreW(nullptr, 0, 1000, nullptr)), gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    // Stop must come first: the workers call overrides that use the handles, the lock and the
    // list, all of which go away with this part of the object.
    ~RecordingPool() override {
        Stop();
        CloseHandle(done_);
        CloseHandle(gate_);
    }
    // A thread handle is signalled once its thread has ended, so a timeout on a zero wait means
    // the worker still runs. Empty slots are skipped.
    unsigned Workers() const {
        unsigned running = 0;
        for (HANDLE worker : m_hWorkers)
            if (worker && WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) ++running;
        return running;
    }
    unsigned Count() const { return m_nWorkers; }
    bool PortOpen() const { return m_hPort != nullptr; }
    bool WaitCall() { return WaitForSingleObject(done_, kBound) == WAIT_OBJECT_0; }
    // Returns a copy made under the lock, so the caller can read it while workers go on adding.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // Workers raise this with InterlockedIncrement; the test reads it after WaitCall has confirmed
    // the handlers.
    LONG inside = 0;

protected:
    int _AddTask(int id) override {
        if (id == -1) {
            // With four workers the count goes 1, 2, 3, 4 and the fourth opens the gate for the
            // rest. The bounded wait keeps a worker from blocking for good when too few arrive.
            if (InterlockedIncrement(&inside) == static_cast<LONG>(m_nWorkers)) SetEvent(gate_);
            WaitForSingleObject(gate_, kBound);
        }
        return Note("AddTask " + std::to_string(id));
    }
    int _StartTask(int row) override { return Note("StartTask " + std::to_string(row)); }
    int _PauseTask(int row) override { return Note("PauseTask " + std::to_string(row)); }
    int _StopTask(int row) override { return Note("StopTask " + std::to_string(row)); }
    int _InstallTask(int id) override { return Note("InstallTask " + std::to_string(id)); }
    int _AddHistory(QelDownloadSpace::_QelDownloadTask* task) override {
        return Note("AddHistory " + std::to_string(task->seed));
    }
    int _RemoveHistory(int row) override { return Note("RemoveHistory " + std::to_string(row)); }
    int _InstallHistory(int row) override { return Note("InstallHistory " + std::to_string(row)); }
    // Records the first character as a number, so a link of "A" gives 65.
    int _ParseDownloadUrl(wchar_t* link) override { return Note("ParseDownloadUrl " + std::to_string(link[0])); }
    int _DownloadConfig() override { return Note("DownloadConfig"); }
    int _DownloadMarket(int flag) override { return Note("DownloadMarket " + std::to_string(flag)); }
    void _PostInstallerGeneralStats(int softtype, int origin) override {
        Note("GeneralStats " + std::to_string(softtype) + " " + std::to_string(origin));
    }
    void _PostUiApplyStats(QelStatsSpace::QELInstallerUIApplyInfo* info) override {
        Note("UiApplyStats " + std::to_string(info->clickcount_detail));
    }
    // This handler and the similar ones below ignore their pointer, so a job with a null payload
    // can reach them.
    void _PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats*) override { Note("WdjConnectStats"); }
    void _PostInstallerInstallStats(QelStatsSpace::AppInstallStats*) override { Note("InstallStats"); }
    void _PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats*) override { Note("ApkUpdateStats"); }
    void _PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats*) override { Note("DownloadFileStats"); }
    void _CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline*) override { Note("CheckApkUpdate"); }
    void _CheckApkUpdate1(QelGpkSpace::QelGpkInfoElement*) override { Note("CheckApkUpdate1"); }

private:
    // The text is stored before the semaphore is released, so a successful WaitCall guarantees
    // that its entry is in the list. The lock is dropped first so that a woken test does not run
    // into it.
    int Note(const std::string& call) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            calls_.push_back(call);
        }
        ReleaseSemaphore(done_, 1, nullptr);
        return 1;
    }
    HANDLE done_;
    HANDLE gate_;
    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace

TEST(ThreadPool, WorkerCountFollowsTheStartRule) {
    const struct {
        // Asking for 0 gives four workers, 1 to 4 are taken as asked, and 5 or 100 are cut to
        // four.
        unsigned asked, runs;
    } cases[] = {{0, 4}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {100, 4}};
    for (const auto& c : cases) {
        RecordingPool pool;
        ASSERT_EQ(1, pool.Start(c.asked));
        EXPECT_EQ(c.runs, pool.Count()) << c.asked;
        // Count reads the pool's own number, while Workers looks at the thread handles; both must
        // agree.
        EXPECT_EQ(c.runs, pool.Workers()) << c.asked;
    }
}

TEST(ThreadPool, AllWorkersServeJobsAtTheSameTime) {
    RecordingPool pool;
    ASSERT_EQ(1, pool.Start(0));
    // A worker holding one of these jobs cannot take another until the gate opens, so the four
    // jobs need four workers at once.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(1, pool.PostJob(QelJobAddTask, -1, 0, nullptr));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.WaitCall());
    EXPECT_EQ(4, pool.inside);
}

TEST(ThreadPool, EachKindReachesItsHandlerWithItsArgument) {
    RecordingPool pool;
    // A single worker and a wait after each job keep the calls in posting order, which makes
    // back() the call just posted.
    ASSERT_EQ(1, pool.Start(1));
    QelDownloadSpace::_QelDownloadTask task;
    task.seed = 77;
    wchar_t link[] = L"A";
    QelStatsSpace::QELInstallerUIApplyInfo* counters = new QelStatsSpace::QELInstallerUIApplyInfo{};
    counters->clickcount_detail = 9;
    const struct {
        // In the table a is 5 and b is 6, so the recorded number shows which of the two a handler
        // was given: AddTask gets a, StartTask gets b, GeneralStats gets both.
        int kind, a, b;
        void* payload;
        const char* call;
    } cases[] = {
        {QelJobAddTask, 5, 6, nullptr, "AddTask 5"},
        {QelJobStartTask, 5, 6, nullptr, "StartTask 6"},
        {QelJobPauseTask, 5, 6, nullptr, "PauseTask 6"},
        {QelJobStopTask, 5, 6, nullptr, "StopTask 6"},
        {QelJobInstallTask, 5, 6, nullptr, "InstallTask 5"},
        {QelJobAddHistory, 5, 6, &task, "AddHistory 77"},
        {QelJobRemoveHistory, 5, 6, nullptr, "RemoveHistory 6"},
        {QelJobInstallHistory, 5, 6, nullptr, "InstallHistory 6"},
        {QelJobParseDownloadUrl, 5, 6, link, "ParseDownloadUrl 65"},
        {QelJobDownloadConfig, 5, 6, nullptr, "DownloadConfig"},
        {QelJobDownloadMarket, 5, 6, nullptr, "DownloadMarket 6"},
        {QelJobGeneralStats, 5, 6, nullptr, "GeneralStats 5 6"},
        {QelJobUiApplyStats, 5, 6, counters, "UiApplyStats 9"},
        {QelJobCheckApkUpdate, 5, 6, nullptr, "CheckApkUpdate"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(1, pool.PostJob(c.kind, c.a, c.b, c.payload));
        ASSERT_TRUE(pool.WaitCall()) << c.call;
        EXPECT_EQ(c.call, pool.Calls().back());
    }
    // The test allocated the counters and frees them after the loop, when the handler that reads
    // them has long run.
    delete counters;
}

TEST(ThreadPool, UnknownKindIsDroppedAndTheWorkerGoesOn) {
    RecordingPool pool;
    ASSERT_EQ(1, pool.Start(1));
    // PostJob accepts the unknown kind and returns 1, so the kind is sorted out by the worker.
    // With just one worker, the second job can only be served if the first did not end it.
    ASSERT_EQ(1, pool.PostJob(0x1234, 1, 2, nullptr));
    ASSERT_EQ(1, pool.PostJob(QelJobDownloadConfig, 0, 0, nullptr));
    ASSERT_TRUE(pool.WaitCall());
    EXPECT_EQ(std::vector<std::string>{"DownloadConfig"}, pool.Calls());
}

TEST(ThreadPool, StoppedPoolRefusesJobsAndStopsOnlyOnce) {
    RecordingPool pool;
    // A pool that was never started refuses jobs in the same way as a stopped one.
    EXPECT_EQ(0, pool.PostJob(QelJobDownloadConfig, 0, 0, nullptr));
    ASSERT_EQ(1, pool.Start(2));
    pool.Stop();
    EXPECT_FALSE(pool.PortOpen());
    EXPECT_EQ(0u, pool.Workers());
    // A repeated Stop must do no harm, since the destructor of RecordingPool calls it once more.
    pool.Stop();
    EXPECT_EQ(0, pool.PostJob(QelJobDownloadConfig, 0, 0, nullptr));
    EXPECT_TRUE(pool.Calls().empty());
}
