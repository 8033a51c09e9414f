// The self-update against the web stand-in: a newer version is offered with
// its notes, downloaded with the download engine and started; versions that
// are newer only as texts offer nothing; a setup that differs from what the
// service announced, or that this test program's signer did not sign, is
// deleted and never started. The "setup" is a harmless probe program that
// only notes that it ran, signed at build time like this test program.
#include <windows.h>
#include <process.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/task_record_lock.h"
#include "update/UpdateDlg.h"
#include "frame/WndShadow.h"
#include "download_engine.h"
#include "dskinlite.h"
#include "support/test_process.h"
#include "support/test_files.h"
#include "support/web_standin.h"

using qel_test::WebStandIn;

namespace {

const int kPolls = 240;  // 250 ms each

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < kPolls; ++i, Sleep(250))
        if (done()) return true;
    return false;
}

std::wstring UpdateFolder() { return CCommonHelper().GetAppDir() + L"\\QelDownload\\update\\"; }

std::wstring Cue(HWND dialog) {
    wchar_t text[128] = L"";
    return dsGetDrawItemValue(dialog, L"cue", text, 128) >= 0 ? text : L"";
}

// The update dialog's thread: the background check (which opens the dialog
// when it finds an update) or the menu's command.
class UpdateThread {
public:
    UpdateThread(CQelPhoneManagerDlg& main, bool fromMenu) {
        handle_ = reinterpret_cast<HANDLE>(_beginthreadex(
            nullptr, 0, fromMenu ? &FromMenu : &UpdateCheckThreadProc, &main, 0, &id_));
    }
    ~UpdateThread() {
        if (!handle_) return;
        // A dialog a failed case left open is cancelled.
        while (WaitForSingleObject(handle_, 1000) != WAIT_OBJECT_0)
            if (HWND dialog = Dialog()) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        CloseHandle(handle_);
    }
    // The dialog once its check has shown a result, or null.
    HWND Dialog() const {
        HWND found = nullptr;
        EnumThreadWindows(id_, &FindDialog, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    HWND WaitForCue(const std::wstring& start) const {
        HWND dialog = nullptr;
        WaitFor([&] { return (dialog = Dialog()) && Cue(dialog).compare(0, start.size(), start) == 0; });
        return dialog && Cue(dialog).compare(0, start.size(), start) == 0 ? dialog : nullptr;
    }
    bool Ended() const { return WaitForSingleObject(handle_, kPolls * 250) == WAIT_OBJECT_0; }

private:
    static BOOL CALLBACK FindDialog(HWND window, LPARAM out) {
        wchar_t name[16] = L"";
        GetClassNameW(window, name, 16);
        if (wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    static unsigned __stdcall FromMenu(void* main) {
        static_cast<CQelPhoneManagerDlg*>(main)->OnCheckUpdate();
        return 0;
    }
    HANDLE handle_ = nullptr;
    unsigned id_ = 0;
};

class SelfUpdate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Gdiplus::GdiplusStartup(&g_gdiplusToken, &g_gdiplusStartupInput, nullptr);
        CWndShadow::RegisterShadowClass(GetModuleHandleW(nullptr));
        dsLoadSkin(L"skin", 0);
        init(0);
    }
    static void TearDownTestSuite() {
        WaitFor([] { return SelfUpdateDownloadsRunning() == 0; });
        uninit();
        dsExitSkin();
    }
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Reset());
        qel_test::RemoveTree(UpdateFolder());
        probe_ = qel_test::ReadFileBytes(qel_test::BesideTest(L"setup_probe_own.exe"));
        ASSERT_FALSE(probe_.empty());
        ASSERT_TRUE(WebStandIn::PutFile("QelSetup.exe", probe_));
    }
    void TearDown() override {
        WebStandIn::PutFile("update_version.txt", "1.0.0.1");
        WaitFor([] { return SelfUpdateDownloadsRunning() == 0; });
        qel_test::RemoveTree(UpdateFolder());
    }

    CQelPhoneManagerDlg main_;  // never shown: the check only needs its object
    std::string probe_;
};

TEST_F(SelfUpdate, ANewerVersionIsDownloadedCheckedAndStarted) {
    ASSERT_EQ(GetAppFileVersion(), L"1.0.0.1");
    ASSERT_TRUE(WebStandIn::PutFile("update_version.txt", "1.0.0.10"));
    UpdateThread thread(main_, false);
    HWND dialog = thread.WaitForCue(L"检测到新版本：");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cue(dialog), L"检测到新版本：1.0.0.10") << "4.10 is newer than 4.9: numbers, not texts";
    wchar_t notes[128] = L"";
    GetDlgItemTextW(dialog, 1043, notes, 128);
    EXPECT_EQ(std::wstring(notes), L"1. 修复已知问题\r\n2. 提升下载速度");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDOK)));

    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(thread.Ended()) << "the dialog closes once the setup runs";
    EXPECT_TRUE(WaitFor([&] { return qel_test::FileExists(UpdateFolder() + L"setup_ran.txt"); }))
        << "the setup was started";
    EXPECT_EQ(qel_test::ReadFileBytes(UpdateFolder() + L"QelSetup.exe"), probe_);
}

TEST_F(SelfUpdate, VersionsNewerOnlyAsTextsOfferNothing) {
    for (const char* version : {"1.0.00.1", "1.0.0.1.0", "1.0.0.1", ""}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(WebStandIn::PutFile("update_version.txt", version));
        EXPECT_EQ(CheckForUpdate().has_update, 0);
    }
    // The background check opens nothing; the menu's dialog says so.
    {
        UpdateThread background(main_, false);
        EXPECT_TRUE(background.Ended());
    }
    UpdateThread menu(main_, true);
    HWND dialog = menu.WaitForCue(L"已经是最新版本");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Cue(dialog), L"已经是最新版本，不需要升级。");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDOK)));
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(menu.Ended());
}

// Each is deleted, the failure shown and nothing started: a setup served
// after the check that differs from what the service announced (one byte
// changed), and announced ones that are unsigned or signed by another
// signer.
TEST_F(SelfUpdate, ASetupNotAnnouncedOrNotSignedLikeTheProgramIsDeletedAndNeverStarted) {
    std::string tampered = probe_;
    tampered[tampered.size() / 2] ^= 0x5A;
    const std::string unsigned_ = qel_test::ReadFileBytes(qel_test::BesideTest(L"setup_probe.exe"));
    const std::string other = qel_test::ReadFileBytes(qel_test::BesideTest(L"setup_probe_other.exe"));
    const struct {
        const char* name;
        const std::string& announced;
        const std::string& served;
    } cases[] = {
        {"tampered after the announcement", probe_, tampered},
        {"unsigned", unsigned_, unsigned_},
        {"other signer", other, other},
    };
    ASSERT_TRUE(WebStandIn::PutFile("update_version.txt", "1.0.0.10"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WebStandIn::PutFile("QelSetup.exe", c.announced));
        UpdateThread menu(main_, true);
        HWND dialog = menu.WaitForCue(L"检测到新版本：");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WebStandIn::PutFile("QelSetup.exe", c.served));

        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return Cue(dialog) == L"下载失败"; })) << "the failure is shown";
        EXPECT_FALSE(qel_test::FileExists(UpdateFolder() + L"QelSetup.exe")) << "and the file deleted";
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(menu.Ended());
        EXPECT_FALSE(qel_test::FileExists(UpdateFolder() + L"setup_ran.txt"));
        WaitFor([] { return SelfUpdateDownloadsRunning() == 0; });
        qel_test::RemoveTree(UpdateFolder());
    }
}

// Cancel at any moment after "更新" ends that download, whether it comes
// before the download thread has made its transfer, before it has started
// it, or while the setup arrives (served slowly, so none finishes first):
// once the dialog has closed, the thread has ended, the engine knows no
// transfer of it, and no setup that was never checked is left, whole or in
// part. The pause between the two clicks is the case.
TEST_F(SelfUpdate, CancelAtAnyMomentAfterUpdateEndsTheDownloadAndLeavesNoSetup) {
    ASSERT_TRUE(WebStandIn::PutFile("update_version.txt", "1.0.0.10"));
    ASSERT_TRUE(WebStandIn::PutFile("QelSetup.exe", std::string(2 << 20, 'Q')));
    ASSERT_TRUE(WebStandIn::SetFault("/files/QelSetup.exe", "slow", 250));
    for (DWORD pause : {0, 5, 30, 150, 600, 1200}) {
        SCOPED_TRACE(testing::Message() << "Cancel " << pause << " ms after 更新");
        UpdateThread menu(main_, true);
        HWND dialog = menu.WaitForCue(L"检测到新版本：");
        ASSERT_NE(dialog, nullptr);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        if (pause) Sleep(pause);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(menu.Ended());

        EXPECT_EQ(SelfUpdateDownloadsRunning(), 0) << "the download thread has ended";
        int transfer;
        {
            TaskRecordLock hold;
            transfer = g_pUpdateTask->engineTask;
        }
        DownloadEngineTaskInfo info{};
        EXPECT_NE(query_task_info(transfer, &info), 0) << "transfer " << transfer << " still runs";
        for (const wchar_t* name : {L"QelSetup.exe", L"QelSetup.exe.qdl", L"QelSetup.exe.qdl.cfg"})
            EXPECT_FALSE(qel_test::FileExists(UpdateFolder() + name)) << qel_test::Utf8(name);
    }
}

// A setup that passes every check but that the shell cannot start (a library
// signed like the program, in its place) is a failed download: the dialog
// shows it and stays open.
TEST_F(SelfUpdate, ASetupTheShellCannotStartIsAFailureAndTheDialogStays) {
    const std::string library = qel_test::ReadFileBytes(qel_test::BesideTest(L"setup_library_own.exe"));
    ASSERT_FALSE(library.empty());
    ASSERT_TRUE(WebStandIn::PutFile("update_version.txt", "1.0.0.10"));
    ASSERT_TRUE(WebStandIn::PutFile("QelSetup.exe", library));
    UpdateThread menu(main_, true);
    HWND dialog = menu.WaitForCue(L"检测到新版本：");
    ASSERT_NE(dialog, nullptr);

    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(dialog) || Cue(dialog) == L"下载失败"; });
    ASSERT_TRUE(IsWindow(dialog)) << "the dialog closed as if the setup had started";
    EXPECT_EQ(Cue(dialog), L"下载失败");
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(menu.Ended());
}

}  // namespace
