// The road of a download in the main program, against the web stand-in: a
// command becomes a row that downloads with the engine and ends "下载完成,
// 等待安装"; failures stay failed; the task files come back after a restart.
// The program folder holds the task files and the downloads, so the test
// runs in a copy of the program folder of its own (the copy runs the
// DISABLED_ cases, which only make sense there).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>

#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "frame/WndShadow.h"
#include "download_checks.h"
#include "download_engine.h"
#include "dskinlite.h"
#include "tasks/task_file_format.h"
#include "support/program_copy.h"
#include "support/test_files.h"
#include "support/web_standin.h"

using qel_test::WebStandIn;

namespace {

const int kPolls = 120;  // the download thread's, 500 ms each
const DWORD kPollMs = 500;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps the window's messages until done() holds, for as long as the
// download thread polls. Every message (the window's timers among them) ends
// a wait early, so only the clock bounds it.
bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + kPolls * kPollMs;
    for (;;) {
        Pump();
        if (done()) return true;
        if (GetTickCount64() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
    }
}

std::wstring ProgramFolder() { return CCommonHelper().GetAppDir(); }

class Program {
public:
    Program() {
        dialog_ = new CQelPhoneManagerDlg;
        created_ = dialog_->Create(IDD_QELPHONEMANAGER_DIALOG) != FALSE;
        Pump();
    }
    ~Program() {
        dialog_->DestroyWindow();
        delete dialog_;
        Pump();
    }
    bool created() const { return created_; }
    CQelPhoneManagerDlg& operator*() { return *dialog_; }
    CQelPhoneManagerDlg* operator->() { return dialog_; }
    // The in-progress row of a package, or null.
    _tagTaskInfo* Row(const wchar_t* packageName) {
        CListCtrl& list = dialog_->m_listDlg->m_listDownload;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            auto* item = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
            if (item && item->packageName == packageName) return item;
        }
        return nullptr;
    }
    // A failure tells where the row stood.
    testing::AssertionResult WaitForState(const wchar_t* packageName, const wchar_t* state) {
        if ((PumpUntil)([&] { return Row(packageName) && Row(packageName)->state.Find(state) >= 0; }))
            return testing::AssertionSuccess();
        const _tagTaskInfo* row = Row(packageName);
        if (!row) return testing::AssertionFailure() << "no row";
        return testing::AssertionFailure() << "the row reads \"" << qel_test::Utf8(row->state.GetString()) << "\" at "
                                           << row->percent << "%, downloading " << row->downloading;
    }

private:
    CQelPhoneManagerDlg* dialog_;
    bool created_;
};

std::wstring Command(const std::wstring& file, const std::wstring& name, const std::wstring& type,
                     const std::wstring& package) {
    return L"qel:download|url=" + WebStandIn::Url(L"/files/" + file) + L"|name=" + name + L"|type=" + type +
           L"|size=1.0M|package=" + package + L"|version=1.0|icon=";
}

class DownloadRoad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc{sizeof icc, 0xFF};
        InitCommonControlsEx(&icc);
        Gdiplus::GdiplusStartup(&g_gdiplusToken, &g_gdiplusStartupInput, nullptr);
        CWndShadow::RegisterShadowClass(GetModuleHandleW(nullptr));
        dsLoadSkin(L"skin", 0);
        AfxEnableControlContainer();
    }
};

TEST_F(DownloadRoad, RunsInAProgramFolderOfItsOwn) {
    qel_test::TempDir folder;
    EXPECT_EQ(0, qel_test::RunDisabledCasesInCopy(folder.Path(), {L"skin"}, "DownloadRoad.DISABLED_*"))
        << "the copy's cases failed (their output is above)";
}

TEST_F(DownloadRoad, DISABLED_CommandsBecomeRowsThatDownloadAndComeBackAfterARestart) {
    const std::string body = download_checks::Pattern(700000, 5);
    ASSERT_TRUE(WebStandIn::Reset());
    ASSERT_TRUE(WebStandIn::PutFile("road.apk", body));
    ASSERT_TRUE(WebStandIn::PutFile("cut.gpk", body));
    ASSERT_TRUE(WebStandIn::SetFault("/files/cut.gpk", "404", 0, 1));
    const std::wstring game = ProgramFolder() + L"\\QelDownload\\game\\";
    const std::wstring road = Command(L"road.apk", L"..\\公路%20游戏", L"apk", L"com.t.road");
    const std::wstring cut = Command(L"cut.gpk", L"断开", L"gpk", L"com.t.cut");
    {
        Program program;
        ASSERT_TRUE(program.created());
        program->AddDownloadTask(road.c_str());
        program->AddDownloadTask(road.c_str());  // the same package and version: dropped
        program->AddDownloadTask(Command(L"road.apk", L"x", L"exe", L"com.t.exe").c_str());
        program->AddDownloadTask(cut.c_str());
        ASSERT_EQ(program->m_listDlg->m_listDownload.GetItemCount(), 2);
        _tagTaskInfo* row = program.Row(L"com.t.road");
        ASSERT_TRUE(row);
        EXPECT_GE(row->taskId, 100);
        EXPECT_EQ(program.Row(L"com.t.cut")->taskId, row->taskId + 1);

        ASSERT_TRUE(program.WaitForState(L"com.t.road", L"下载完成,等待安装"));
        ASSERT_TRUE(program.WaitForState(L"com.t.cut", L"下载失败"));
        row = program.Row(L"com.t.road");
        EXPECT_EQ(row->name, L"..\\公路 游戏");
        EXPECT_EQ(row->filePath, (game + L"_公路 游戏.apk").c_str()) << "one plain name in the download folder";
        EXPECT_EQ(row->downloading, 0);
        EXPECT_TRUE(download_checks::SameBytes(qel_test::ReadFileBytes(game + L"_公路 游戏.apk"), body));
        EXPECT_EQ(program.Row(L"com.t.cut")->downloading, 1);
        EXPECT_FALSE(qel_test::FileExists(game + L"断开.gpk"));
    }
    // The pane wrote the task files when it went: the finished download in
    // InstallTask.dat, the failed one's command in DownloadTask.dat.
    _tagTaskInfo finished;
    finished.filePath = (game + L"_公路 游戏.apk").c_str();
    finished.name = L"..\\公路 游戏";
    finished.type = L"apk";
    finished.sizeText = L"1.0M";
    finished.packageName = L"com.t.road";
    finished.versionName = L"1.0";
    const std::string installBytes = qel_test::ReadFileBytes(ProgramFolder() + L"\\InstallTask.dat");
    EXPECT_EQ(installBytes, EncodeTaskFile({InstallTaskLine(finished)}));
    EXPECT_EQ(qel_test::ReadFileBytes(ProgramFolder() + L"\\DownloadTask.dat"), EncodeTaskFile({cut}));

    // The program's end: the engine forgets its transfers, their threads end.
    uninit();
    {
        Program restarted;
        ASSERT_TRUE(restarted.created());
        ASSERT_TRUE(restarted.WaitForState(L"com.t.road", L"等待安装"));
        EXPECT_EQ(restarted.Row(L"com.t.road")->filePath, finished.filePath);
        // The 404 was served once: after the restart the download goes through.
        ASSERT_TRUE(restarted.WaitForState(L"com.t.cut", L"下载完成,等待安装"));
        EXPECT_TRUE(download_checks::SameBytes(qel_test::ReadFileBytes(game + L"断开.gpk"), body));
    }
    EXPECT_EQ(qel_test::ReadFileBytes(ProgramFolder() + L"\\DownloadTask.dat"), "");
}

std::wstring s_shown;

// The message box is a dialog with the main window's title; so is the main
// window, which is passed over (told to close, it would hide, and it would
// never be gone).
HWND FindMessageBox(HWND main) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, L"#32770", L"Tobrelin游戏助手")) == main && found) {
    }
    return found;
}

// Reads the message box of the main window and closes it, asking again until
// it is gone: a request that comes while it is still being made can be lost.
DWORD WINAPI CloseTheMessageBox(void* main) {
    for (int i = 0; i < kPolls; ++i, Sleep(kPollMs)) {
        HWND box = FindMessageBox(static_cast<HWND>(main));
        if (!box) {
            if (!s_shown.empty()) return 0;
            continue;
        }
        wchar_t text[128] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, 128);
        if (text[0]) s_shown = text;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return 1;
}

// A folder that is not there: the message, and no row. The settings file
// belongs to this copy of the program folder.
TEST_F(DownloadRoad, DISABLED_AMissingDownloadFolderIsReportedAndAddsNothing) {
    const std::wstring settings = ProgramFolder() + L"\\qelSet.ini";
    ASSERT_TRUE(WritePrivateProfileStringW(L"download", L"savepath", (ProgramFolder() + L"\\gone").c_str(),
                                           settings.c_str()));
    Program program;
    ASSERT_TRUE(program.created());
    // The message box runs its own loop on this thread; a watcher reads it
    // and closes it.
    HANDLE watcher = CreateThread(nullptr, 0, &CloseTheMessageBox, program->m_hWnd, 0, nullptr);
    program->AddDownloadTask(Command(L"road.apk", L"无处", L"apk", L"com.t.nowhere").c_str());
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    EXPECT_EQ(s_shown, L"保存路径不存在,请重新设置!");
    EXPECT_EQ(program.Row(L"com.t.nowhere"), nullptr);
    WritePrivateProfileStringW(L"download", nullptr, nullptr, settings.c_str());
}

}  // namespace
