// download_engine.dll against the web stand-in: the main program's sequence
// through its ordinals, the query record's bytes, failures that must never
// look finished, continuing after a stop, a cut and a killed process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/test_process.h"
#include "download_engine.h"
#include "download_checks.h"
#include "support/test_files.h"
#include "support/web_standin.h"

using download_checks::Pattern;
using download_checks::SameBytes;
using qel_test::WebStandIn;

namespace {

// 240 polls of 500 ms bound a wait at about 120 seconds.
const int kPolls = 240;  // 500 ms each, the main program's poll

std::string Ansi(const std::wstring& text) {
    // The length -1 makes n count the terminator, so the string gets n - 1 characters and the
    // second call writes its terminator over the string's own. Empty text gives n = 1 and an empty
    // result.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromAnsi(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n - 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    return out;
}

template <typename T>
T At(const DownloadEngineTaskInfo& info, size_t offset) {
    T value;
    // Copied bytewise because offsets such as 28, 36 and 44 aren't multiples of eight. Reading by
    // offset checks the record's layout as a caller sees it, so T must have the exact width of the
    // value there.
    std::memcpy(&value, reinterpret_cast<const char*>(&info) + offset, sizeof value);
    return value;
}

class DownloadEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init(0); }
    void SetUp() override { ASSERT_TRUE(WebStandIn::Reset()); }

    std::string Url(const std::string& name) { return WebStandIn::UrlUtf8("/files/" + name); }
    std::string Folder() { return Ansi(dir_.Path()); }
    std::string Target(const std::string& name) { return Folder() + "\\" + name; }

    // Both create calls take the same arguments, each text with its length in bytes. Texts are in
    // the ANSI code page, so a name with wide characters has to pass through Ansi first. The
    // result is 0 on success, and then id holds the task.
    int Create(bool continued, const std::string& url, const std::string& name, int* id) {
        std::string folder = Folder();
        auto create = continued ? create_continued_task : create_new_task;
        return create(url.c_str(), static_cast<int>(url.size()), nullptr, 0, nullptr, 0, folder.c_str(),
                      static_cast<int>(folder.size()), name.c_str(), static_cast<int>(name.size()), id);
    }
    int CreateAndStart(const std::string& url, const std::string& name) {
        int id = 0;
        // A function that returns a value can't use ASSERT, so a failed creation is recorded and
        // the id of 0 is passed on.
        EXPECT_EQ(Create(false, url, name, &id), 0);
        EXPECT_EQ(start_task(id), 0);
        return id;
    }
    // Polls as the main program does until done(record) holds.
    DownloadEngineTaskInfo WaitFor(int id, const std::function<bool(const DownloadEngineTaskInfo&)>& done) {
        // Checks before it sleeps, so a condition that already holds costs no wait. When time runs
        // out it records a failure and returns the last record, which lets the caller's own checks
        // still run.
        DownloadEngineTaskInfo info{};
        for (int i = 0; i < kPolls; ++i) {
            if (query_task_info(id, &info) != 0) ADD_FAILURE() << "task " << id << " unknown";
            if (done(info)) return info;
            Sleep(500);
        }
        ADD_FAILURE() << "task " << id << " stayed in state " << info.state;
        return info;
    }
    DownloadEngineTaskInfo WaitForEnd(int id) {
        // In these tests 11 comes with the whole file on disk and 12 after a server error or a
        // cut. A stopped task stays at 10, so waiting here for one would run to the limit.
        return WaitFor(id, [](const DownloadEngineTaskInfo& i) { return i.state == 11 || i.state == 12; });
    }
    std::string FileOf(const std::string& ansiName) { return qel_test::ReadFileBytes(dir_ / FromAnsi(ansiName)); }
    bool HasPartialData(const std::string& name) {
        std::string target = Target(name);
        // The question is asked with the path of the finished file; finding the partial data that
        // belongs to it is left to the engine.
        return is_tempfile_exist(target.c_str(), static_cast<int>(target.size())) != 0;
    }

    qel_test::TempDir dir_;
};

TEST_F(DownloadEngineTest, CreateStartQueryDeleteAndTheRecordBytes) {
    const std::string body = Pattern(300000, 1);
    ASSERT_TRUE(WebStandIn::PutFile("seq.apk", body));
    // The name has a space and characters outside ASCII, so its length in bytes can differ from
    // its length in characters. The record is checked against the bytes.
    const std::string name = Ansi(L"游戏 一.apk");
    int id = 0;
    EXPECT_NE(Create(true, Url("seq.apk"), name, &id), 0) << "nothing to continue yet";
    ASSERT_EQ(Create(false, Url("seq.apk"), name, &id), 0);
    EXPECT_GT(id, 0);
    ASSERT_EQ(start_task(id), 0);
    DownloadEngineTaskInfo info = WaitForEnd(id);

    EXPECT_EQ(At<int32_t>(info, 0), 11);
    // The three 64-bit values at 28, 36 and 44 all equal the body's 300000 bytes once the task is
    // finished. The name's length is at 56 and its bytes start at 60.
    EXPECT_EQ(At<uint64_t>(info, 28), body.size());
    EXPECT_EQ(At<uint64_t>(info, 36), body.size());
    EXPECT_EQ(At<uint64_t>(info, 44), body.size());
    ASSERT_EQ(At<int32_t>(info, 56), static_cast<int32_t>(name.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info) + 60, name.size()), name);
    EXPECT_TRUE(SameBytes(FileOf(name), body));
    EXPECT_FALSE(HasPartialData(name));

    // Stopping a finished task still succeeds. After deletion the id is unknown: a query or start
    // fails, and a second delete gives -1, unlike the -2 for a running task.
    EXPECT_EQ(stop_task(id), 0);
    EXPECT_EQ(delete_task(id), 0);
    EXPECT_NE(query_task_info(id, &info), 0);
    EXPECT_EQ(delete_task(id), -1);
    EXPECT_NE(start_task(id), 0);
}

TEST_F(DownloadEngineTest, DeleteWhileRunningIsRefusedAndAStoppedTaskContinues) {
    const std::string body = Pattern(2 << 20, 2);
    ASSERT_TRUE(WebStandIn::PutFile("pause.apk", body));
    // Slowed so that the transfer is still running when the test stops it.
    ASSERT_TRUE(WebStandIn::SetFault("/files/pause.apk", "slow", 100));
    int id = CreateAndStart(Url("pause.apk"), "pause.apk");
    // Waits for some bytes as well as the state; stopping earlier could leave no partial data to
    // continue from.
    WaitFor(id, [](const DownloadEngineTaskInfo& i) { return i.state == 2 && i.completedSize > 0; });
    EXPECT_EQ(delete_task(id), -2);
    EXPECT_EQ(stop_task(id), 0);
    DownloadEngineTaskInfo paused{};
    ASSERT_EQ(query_task_info(id, &paused), 0);
    EXPECT_EQ(paused.state, 10);
    EXPECT_TRUE(HasPartialData("pause.apk"));
    EXPECT_FALSE(qel_test::FileExists(dir_ / L"pause.apk"));
    // Deleting the task must leave the partial data on disk, since the continued task below is
    // created from it.
    EXPECT_EQ(delete_task(id), 0);

    // Ends the slow fault and empties the request list, so the single request counted below is the
    // continued one. The served file stays available.
    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_EQ(Create(true, Url("pause.apk"), "pause.apk", &id), 0);
    ASSERT_EQ(start_task(id), 0);
    EXPECT_EQ(WaitForEnd(id).state, 11);
    EXPECT_TRUE(SameBytes(FileOf("pause.apk"), body));
    auto requests = WebStandIn::RequestsTo("/files/pause.apk");
    ASSERT_EQ(requests.size(), 1u);
    // The new request starts exactly where the stopped task stood: with 700000 bytes completed it
    // would ask for "bytes=700000-".
    EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(paused.completedSize) + "-");
}

TEST_F(DownloadEngineTest, ServerErrorsAndCutsFailAndAreNeverFinished) {
    struct Case {
        const char* mode;
        long long arg;
        bool keepsBytes;
    } cases[] = {{"404", 0, false}, {"500", 0, false}, {"truncate", 100000, true}};
    const std::string body = Pattern(400000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string name = std::string("fail_") + c.mode + ".apk";
        ASSERT_TRUE(WebStandIn::PutFile(name, body));
        // The last argument limits the fault to one request, so the second start gets a normal
        // answer.
        ASSERT_TRUE(WebStandIn::SetFault("/files/" + name, c.mode, c.arg, 1));
        int id = CreateAndStart(Url(name), name);
        DownloadEngineTaskInfo info = WaitForEnd(id);
        EXPECT_EQ(info.state, 12);
        EXPECT_FALSE(qel_test::FileExists(dir_ / FromAnsi(name)));
        EXPECT_EQ(HasPartialData(name), c.keepsBytes);

        // The fault was served once: starting the failed task again finishes
        // it, from the bytes kept.
        ASSERT_EQ(start_task(id), 0);
        EXPECT_EQ(WaitForEnd(id).state, 11);
        EXPECT_TRUE(SameBytes(FileOf(name), body));
        auto requests = WebStandIn::RequestsTo("/files/" + name);
        ASSERT_EQ(requests.size(), 2u);
        // The cut leaves 100000 of 400000 bytes, so the second request asks for "bytes=100000-".
        // The 404 and 500 answers leave none, so that request has no Range header and fetches the
        // whole file.
        EXPECT_EQ(requests[1].Header("Range"), c.keepsBytes ? "bytes=" + std::to_string(c.arg) + "-" : "");
        stop_task(id);
        delete_task(id);
    }
}

TEST_F(DownloadEngineTest, SeveralTransfersRunAtOnce) {
    const int kCount = 3;
    int ids[kCount];
    std::string bodies[kCount];
    for (int i = 0; i < kCount; ++i) {
        std::string name = "multi" + std::to_string(i) + ".apk";
        // A different seed for each body makes data written to the wrong file show up in the
        // comparison.
        bodies[i] = Pattern(1 << 20, 10 + i);
        ASSERT_TRUE(WebStandIn::PutFile(name, bodies[i]));
        ASSERT_TRUE(WebStandIn::SetFault("/files/" + name, "slow", 100));
        ids[i] = CreateAndStart(Url(name), name);
    }
    // All three are downloading at one moment.
    for (int poll = 0;; ++poll) {
        ASSERT_LT(poll, kPolls);
        int downloading = 0;
        for (int id : ids) {
            DownloadEngineTaskInfo info{};
            query_task_info(id, &info);
            // Adds 1 for a task that has some but not all of its 1 MiB, so a finished one doesn't
            // count. The sum starts at 0 on each poll; all three must be under way in the same
            // pass.
            downloading += info.state == 2 && info.completedSize > 0 && info.completedSize < (1u << 20);
        }
        if (downloading == kCount) break;
        Sleep(500);
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(WaitForEnd(ids[i]).state, 11);
        EXPECT_TRUE(SameBytes(FileOf("multi" + std::to_string(i) + ".apk"), bodies[i]));
        delete_task(ids[i]);
    }
}

TEST_F(DownloadEngineTest, ContinuesAfterTheDownloadingProcessIsKilled) {
    const std::string body = Pattern(3 << 20, 4);
    ASSERT_TRUE(WebStandIn::PutFile("killed.apk", body));
    ASSERT_TRUE(WebStandIn::SetFault("/files/killed.apk", "slow", 100));
    // The transfer runs in a process of its own, so killing it leaves the test and its own engine
    // alive.
    qel_test::ChildProcess probe;
    ASSERT_TRUE(probe.Start(L"\"" + qel_test::BesideTest(L"engine_probe.exe") + L"\""));
    std::string id = qel_test::Ask(probe, "start|" + Url("killed.apk") + "|" + Folder() + "|killed.apk");
    // atoi gives 0 for an answer that isn't a number, so an error text fails here and is printed.
    ASSERT_GT(std::atoi(id.c_str()), 0) << id;
    unsigned long long reported = 0;
    // Waits until at least 1 MiB of the 3 MiB is reported, so the kill falls in the middle of the
    // file.
    for (int poll = 0; reported < (1u << 20); ++poll) {
        ASSERT_LT(poll, kPolls);
        Sleep(500);
        std::string answer = qel_test::Ask(probe, "query " + id);
        // The byte count is the second word of the answer, and parsing stops at the first
        // character that isn't a digit.
        reported = std::strtoull(answer.c_str() + answer.find(' ') + 1, nullptr, 10);
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, probe.Pid());
    ASSERT_TRUE(process);
    TerminateProcess(process, 9);
    // TerminateProcess doesn't wait for the process to end. Its file handles close only when it
    // does, and the continued task needs the same partial data.
    WaitForSingleObject(process, 10000);
    CloseHandle(process);

    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_TRUE(HasPartialData("killed.apk"));
    // The killed process's id means nothing to this engine. A new task is created for the same
    // target, so the progress can come only from what is on disk.
    int task = 0;
    ASSERT_EQ(Create(true, Url("killed.apk"), "killed.apk", &task), 0);
    ASSERT_EQ(start_task(task), 0);
    EXPECT_EQ(WaitForEnd(task).state, 11);
    EXPECT_TRUE(SameBytes(FileOf("killed.apk"), body));
    auto requests = WebStandIn::RequestsTo("/files/killed.apk");
    ASSERT_EQ(requests.size(), 1u);
    // The number follows the six characters of "bytes=". It may be above the last reported count,
    // as more can reach the disk between the last query and the kill, but not below it.
    std::string range = requests[0].Header("Range");
    ASSERT_EQ(range.compare(0, 6, "bytes="), 0) << range;
    // Nothing the engine had reported as on disk is fetched again.
    EXPECT_GE(std::strtoull(range.c_str() + 6, nullptr, 10), reported);
    delete_task(task);
}

TEST_F(DownloadEngineTest, EveryBoundNameAndOrdinalIsExported) {
    HMODULE engine = GetModuleHandleW(L"download_engine.dll");
    ASSERT_TRUE(engine);
    const char* names[] = {DOWNLOAD_ENGINE_EXPORT_NAMES};
    // Fixes the length of the list, so a name dropped from the header is noticed even though the
    // loop would still pass.
    EXPECT_EQ(sizeof names / sizeof *names, 44u);
    for (const char* name : names) EXPECT_TRUE(GetProcAddress(engine, name)) << name;
    struct {
        const char* name;
        WORD ordinal;
    } ordinals[] = {{"init", 49},        {"create_continued_task", 10}, {"create_new_task", 11},
                    {"start_task", 122}, {"stop_task", 123},            {"query_task_info", 65},
                    {"delete_task", 13}, {"is_tempfile_exist", 55},     {"delete_tempfile", 14}};
    // MAKEINTRESOURCEA puts the number where a name pointer would go. Both lookups must give the
    // same address, because a caller bound by number would otherwise reach another function.
    for (const auto& o : ordinals)
        EXPECT_EQ(GetProcAddress(engine, MAKEINTRESOURCEA(o.ordinal)), GetProcAddress(engine, o.name)) << o.name;
}

TEST_F(DownloadEngineTest, HostileFileNamesAreRefused) {
    // None of these is a plain file name: they step to the parent, enter a subfolder, name a
    // drive, are the parent itself, or hold a character Windows forbids. Creation itself refuses
    // them, so no task is left to delete.
    for (const char* name : {"..\\up.apk", "sub/x.apk", "C:x.apk", "..", "a|b.apk"}) {
        int id = 0;
        EXPECT_NE(Create(false, Url("x.apk"), name, &id), 0) << name;
    }
}

}  // namespace
