// XLDownload.dll against the web stand-in: a download, pause and continue,
// partial data in "<target>.td" with its ".td.cfg" continued from the file,
// and failures with their texts.
#include <windows.h>

#include <gtest/gtest.h>

#include "XLDownload.h"
#include "download_checks.h"
#include "support/test_files.h"
#include "support/web_standin.h"

using download_checks::Pattern;
using download_checks::SameBytes;
using qel_test::WebStandIn;

namespace {

// At 500 ms a poll, 240 polls give a task 240 × 0.5 s = 120 s before WaitFor records a failure.
const int kPolls = 240;  // 500 ms each

class XLDownloadTest : public testing::Test {
protected:
    // The engine is started once and shared by the suite's tests, so each test stops its own tasks
    // before it ends.
    static void SetUpTestSuite() { ASSERT_TRUE(XLInitDownloadEngine()); }
    static void TearDownTestSuite() { XLUninitDownloadEngine(); }
    void SetUp() override { ASSERT_TRUE(WebStandIn::Reset()); }

    std::wstring Url(const std::string& name) { return WebStandIn::Url(L"/files/" + qel_test::Wide(name)); }
    std::wstring Target(const std::string& name) { return dir_ / qel_test::Wide(name); }
    // Polls until the state is one of those wanted; the last state.
    LONG WaitFor(LONG id, std::initializer_list<LONG> wanted, DWORD* result = nullptr,
                 ULONGLONG* received = nullptr) {
        LONG state = -1;
        for (int i = 0; i < kPolls; ++i) {
            ULONGLONG size = 0, got = 0;
            DWORD rc = XLQueryTaskInfo(id, &state, &size, &got);
            if (result) *result = rc;
            if (received) *received = got;
            // Downloading counts only once bytes have arrived: with got still 0 the poll goes on,
            // so a test that then pauses or stops the task has partial data to look for.
            for (LONG w : wanted)
                if (state == w && (w != kXLDownloading || got > 0)) return state;
            Sleep(500);
        }
        // A timeout is a non-fatal failure: the caller goes on with the last state seen, and its
        // own checks may fail after this one.
        ADD_FAILURE() << "task " << id << " stayed in state " << state;
        return state;
    }

    qel_test::TempDir dir_;
};

TEST_F(XLDownloadTest, DownloadsPausesAndContinues) {
    const std::string body = Pattern(2 << 20, 1);
    ASSERT_TRUE(WebStandIn::PutFile("xl.apk", body));
    ASSERT_TRUE(WebStandIn::SetFault("/files/xl.apk", "slow", 100));
    LONG id = 0;
    ASSERT_EQ(XLURLDownloadToFile(Target("xl.apk").c_str(), Url("xl.apk").c_str(), L"", &id), kXLSuccess);
    WaitFor(id, {kXLDownloading});
    LONG same = 0;
    ASSERT_EQ(XLPauseTask(id, &same), kXLSuccess);
    EXPECT_EQ(same, id);
    LONG state = 0;
    // No wait here: the pause has to be in effect by the time XLPauseTask returns.
    XLQueryTaskInfo(id, &state, nullptr, nullptr);
    EXPECT_EQ(state, kXLPaused);
    EXPECT_TRUE(qel_test::FileExists(Target("xl.apk.td")));
    EXPECT_TRUE(qel_test::FileExists(Target("xl.apk.td.cfg")));

    // The slow fault has to be gone before the task continues, while the file put above must still
    // be served, as its body is compared below.
    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_EQ(XLContinueTask(id), kXLSuccess);
    // kXLFailed is among the wanted states so that a failed task ends the wait at once instead of
    // after 120 s.
    EXPECT_EQ(WaitFor(id, {kXLFinished, kXLFailed}), kXLFinished);
    EXPECT_TRUE(SameBytes(qel_test::ReadFileBytes(Target("xl.apk")), body));
    EXPECT_FALSE(qel_test::FileExists(Target("xl.apk.td")));
    EXPECT_FALSE(qel_test::FileExists(Target("xl.apk.td.cfg")));
    EXPECT_EQ(XLStopTask(id), kXLSuccess);
    // A stopped task is forgotten: its id no longer answers, unlike that of a paused one.
    EXPECT_EQ(XLQueryTaskInfo(id, &state, nullptr, nullptr), kXLUnknownTask);
}

TEST_F(XLDownloadTest, PartialDataIsContinuedFromTheTdFile) {
    const std::string body = Pattern(2 << 20, 2);
    ASSERT_TRUE(WebStandIn::PutFile("td.apk", body));
    ASSERT_TRUE(WebStandIn::SetFault("/files/td.apk", "slow", 100));
    LONG id = 0;
    ASSERT_EQ(XLURLDownloadToFile(Target("td.apk").c_str(), Url("td.apk").c_str(), nullptr, &id), kXLSuccess);
    ULONGLONG kept = 0;
    WaitFor(id, {kXLDownloading}, nullptr, &kept);
    // The stop ends the task but must leave its partial data behind, which the rest of the test
    // builds on.
    ASSERT_EQ(XLStopTask(id), kXLSuccess);

    ASSERT_TRUE(WebStandIn::Reset());
    LONG again = 0;
    // A plain download must not overwrite the partial data of the same target: it is refused, and
    // only the call below continues it.
    EXPECT_EQ(XLURLDownloadToFile(Target("td.apk").c_str(), Url("td.apk").c_str(), nullptr, &again),
              kXLTdFileExists);
    ASSERT_EQ(XLContinueTaskFromTdFile(Target("td.apk.td").c_str(), &again), kXLSuccess);
    EXPECT_EQ(WaitFor(again, {kXLFinished, kXLFailed}), kXLFinished);
    EXPECT_TRUE(SameBytes(qel_test::ReadFileBytes(Target("td.apk")), body));
    auto requests = WebStandIn::RequestsTo("/files/td.apk");
    // One request since the reset means that the refused download never reached the server. Its
    // Range header shows that the continued one asked for a part and did not start over.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].Header("Range"), "");
    XLStopTask(again);
}

TEST_F(XLDownloadTest, FailuresTellWhyAndLeaveNoFile) {
    struct Case {
        const char* mode;
        DWORD result;
        const wchar_t* text;
    } cases[] = {{"404", kXLServerError, L"服务器返回错误"}, {"truncate", kXLShortBody, L"文件不完整"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string name = std::string("bad_") + c.mode + ".apk";
        ASSERT_TRUE(WebStandIn::PutFile(name, Pattern(300000, 3)));
        ASSERT_TRUE(WebStandIn::SetFault("/files/" + name, c.mode, 1000));
        LONG id = 0;
        ASSERT_EQ(XLURLDownloadToFile(Target(name).c_str(), Url(name).c_str(), nullptr, &id), kXLSuccess);
        DWORD result = 0;
        // WaitFor fills result from the same poll that saw the final state, so the code belongs to
        // the failure.
        EXPECT_EQ(WaitFor(id, {kXLFinished, kXLFailed}, &result), kXLFailed);
        EXPECT_EQ(result, c.result);
        wchar_t text[128];
        ASSERT_EQ(XLGetErrorMsg(result, text, 128), kXLSuccess);
        EXPECT_STREQ(text, c.text);
        // Nothing may stand under the final name after a failure, even where part of the body
        // arrived, as with "truncate".
        EXPECT_FALSE(qel_test::FileExists(Target(name)));
        XLStopTask(id);
    }
    wchar_t text[128];
    // A code outside the known ones is refused instead of being given some general text.
    EXPECT_NE(XLGetErrorMsg(0x12345678, text, 128), kXLSuccess);
}

}  // namespace
