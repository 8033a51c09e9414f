// Package import into the task pane: dropped APK and GPK files (a path with
// Chinese characters and blanks among them) become rows with their parsed
// information and icons, other files are ignored, a package is taken once;
// WM_COPYDATA from the program's own second start queues like a drop, from
// any other program it waits for the user, and a download command sent that
// way always asks first; an APK that cannot be read is named to the user.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helper/CommonHelper.h"
#include "tasks/QelListDlg.h"
#include "main/GlobalRecords.h"
#include "support/dialog_answer.h"
#include "gsv_fixture.h"
#include "main_window_fixture.h"
#include "package_fixtures.h"
#include "install/package_import.h"
#include "agent_session.h"
#include "phone_fixture.h"
#include "support/program_copy.h"
#include "main/start_up.h"
#include "support/test_process.h"
#include "support/test_files.h"

using qel_test::Utf8;

namespace {

const DWORD kImportBoundMs = 60000;  // an import runs aapt, a new process

std::string Manifest(const std::string& packageName, const std::string& copyPath) {
    return "{\"apkBaseInfo\":{\"appName\":\"龙之谷\",\"appSize\":20,\"packageName\":\"" + packageName +
           "\",\"versionCode\":5,\"versionName\":\"1.0\"},\"dataBaseInfo\":{\"copyPath\":\"" + copyPath +
           "\"},\"gpkBaseInfo\":{\"cpuType\":0,\"screenDensity\":15,\"sdkVersion\":8},\"gpkVersion\":1000}";
}

// A GPK whose icon is a real picture.
bool WriteGpk(const std::wstring& path, const std::string& packageName) {
    std::vector<qel_fixture::ZipEntry> entries =
        qel_fixture::GpkEntries(qel_fixture::Gbk(Manifest(packageName, "/sdcard/" + packageName)));
    entries[0] = qel_fixture::File("icon.png", qel_fixture::SolidPng(16, 0xFF0000FF));
    return qel_fixture::WriteZip(path, entries);
}

bool WriteApk(const std::wstring& path) {
    std::vector<qel_fixture::ZipEntry> entries = qel_fixture::ApkEntries();
    entries.push_back(qel_fixture::File("res/drawable/icon.png", qel_fixture::SolidPng(8, 0x00FF00FF)));
    return qel_fixture::WriteZip(path, entries);
}

// A drop of these files, as the shell hands it to the window.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    size_t chars = 1;
    for (const std::wstring& path : paths) chars += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& path : paths) {
        wcscpy(text, path.c_str());
        text += path.size() + 1;
    }
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

void SendCopyData(HWND target, HWND sender, const std::wstring& text) {
    COPYDATASTRUCT data{0, static_cast<DWORD>(text.size() * sizeof(wchar_t)), const_cast<wchar_t*>(text.data())};
    SendMessageW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data));
}

class PackageImport : public testing::Test {
protected:
    static void SetUpTestSuite() {
        phone = new PhoneFolder;
        // No timer runs: rows stay as the import left them, the tests move
        // them by hand.
        dialog = OpenMainWindow(false);
    }
    static void TearDownTestSuite() {
        PumpUntil([] { return ImportThreadsRunning() == 0; }, kImportBoundMs);
        if (dialog) CloseMainWindow(dialog);
        delete phone;
    }
    void SetUp() override { ASSERT_NE(dialog, nullptr); }

    // The in-progress row of a package, or null.
    static _tagTaskInfo* Row(const wchar_t* packageName) {
        CListCtrl& list = dialog->m_listDlg->m_listDownload;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            auto* item = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
            if (item && item->packageName == packageName) return item;
        }
        return nullptr;
    }
    static int RowCount(const wchar_t* packageName) {
        int count = 0;
        CListCtrl& list = dialog->m_listDlg->m_listDownload;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            auto* item = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
            if (item && item->packageName == packageName) ++count;
        }
        return count;
    }
    static bool ImportsDone() { return PumpUntil([] { return ImportThreadsRunning() == 0; }, kImportBoundMs); }
    static const appInfostr* Pending(const std::wstring& path) {
        for (const appInfostr& record : g_vecPackages)
            if (record.packagePath == path.c_str()) return &record;
        return nullptr;
    }
    static std::wstring IconPath(const std::wstring& name) {
        return CCommonHelper().GetAppDir() + L"\\QelDownload\\icon\\\\" + name;
    }

    static PhoneFolder* phone;
    static CQelPhoneManagerDlg* dialog;
    qel_test::TempDir folder;
};

PhoneFolder* PackageImport::phone = nullptr;
CQelPhoneManagerDlg* PackageImport::dialog = nullptr;

// The cases below run in a copy of the program folder: the window loads and
// writes the task files there.
TEST(PackageImportCopy, RunsInAProgramFolderOfItsOwn) {
    qel_test::TempDir copy;
    EXPECT_EQ(0, qel_test::RunDisabledCasesInCopy(copy.Path(), {L"skin", L"drv", L"wdj"}, "PackageImport.DISABLED_*"))
        << "the copy's cases failed (their output is above)";
}

TEST_F(PackageImport, DISABLED_DroppedPackagesBecomeRowsWithTheirInformationAndIcons) {
    CreateDirectoryW((folder / L"下载 游戏").c_str(), nullptr);
    const std::wstring apk = folder / L"下载 游戏\\王者.apk";
    const std::wstring gpk = folder / L"龙 之谷.GPK";
    const std::wstring text = folder / L"说明.txt";
    ASSERT_TRUE(WriteApk(apk));
    ASSERT_TRUE(WriteGpk(gpk, "com.t.longzhi"));
    ASSERT_TRUE(qel_test::WriteFileBytes(text, "not a package"));
    phone->Set("apks/-", "{\"file\":\"王者.apk\",\"package\":\"com.t.wangzhe\",\"version_code\":7,"
                         "\"version_name\":\"2.1\",\"label\":\"王者荣耀\",\"icon\":\"res/drawable/icon.png\"}");

    // The same package twice in one drop, and once more in a second drop.
    SendMessageW(*dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({apk, text, gpk, apk})), 0);
    SendMessageW(*dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({gpk})), 0);
    ASSERT_TRUE(ImportsDone());

    EXPECT_EQ(RowCount(L"com.t.wangzhe"), 1);
    EXPECT_EQ(RowCount(L"com.t.longzhi"), 1);
    const _tagTaskInfo* row = Row(L"com.t.wangzhe");
    ASSERT_NE(row, nullptr);
    EXPECT_GE(row->taskId, 100);
    EXPECT_EQ(row->filePath, apk.c_str());
    EXPECT_EQ(row->name, L"王者荣耀");
    EXPECT_EQ(row->type, L"apk");
    EXPECT_EQ(row->versionName, L"2.1");
    EXPECT_EQ(row->versionCode, 7);
    EXPECT_EQ(row->state, L"等待安装");
    EXPECT_EQ(row->engineTask, 0);
    EXPECT_EQ(row->size, static_cast<int>(qel_test::ReadFileBytes(apk).size()));
    EXPECT_FALSE(row->sizeText.IsEmpty());
    EXPECT_EQ(row->iconPath, IconPath(L"com.t.wangzhe2.1.png").c_str());
    EXPECT_EQ(qel_test::ReadFileBytes(row->iconPath.GetString()), qel_fixture::SolidPng(8, 0x00FF00FF));

    row = Row(L"com.t.longzhi");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->filePath, gpk.c_str());
    EXPECT_EQ(row->name, L"龙之谷");
    EXPECT_EQ(row->type, L"gpk");
    EXPECT_EQ(row->versionName, L"1.0");
    EXPECT_EQ(row->state, L"等待安装");
    EXPECT_EQ(row->iconPath, IconPath(L"com.t.longzhi1.0.png").c_str());
    EXPECT_EQ(qel_test::ReadFileBytes(row->iconPath.GetString()).substr(1, 3), "PNG") << "the icon, stored as PNG";

    // What the install worker will read of each.
    const appInfostr* record = Pending(gpk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, L"gpk");
    EXPECT_EQ(record->isGpk, 1);
    EXPECT_EQ(record->versionCode, 5);
    EXPECT_EQ(record->dataFolder, L"/sdcard/com.t.longzhi");
    EXPECT_EQ(record->extractFolder, (CCommonHelper().GetAppDir() + L"\\~com.t.longzhi").c_str());
    EXPECT_EQ(record->fileSize, static_cast<long long>(qel_test::ReadFileBytes(gpk).size()));
    record = Pending(apk);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->versionText, L"版本: 2.1");
    EXPECT_EQ(Pending(text), nullptr);
}

// Two saves of one game give one row; a save that names no game gives none.
TEST_F(PackageImport, DISABLED_SavePackagesBecomeOneRowPerGame) {
    qel_fixture::SaveValues save{"星际 跑酷", "com.t.save", "3.0", "玩家", "存档一", qel_fixture::SolidPng(8, 0x0000FFFF)};
    const std::wstring first = folder / L"存档 一.GSV", second = folder / L"存档二.gsv", nameless = folder / L"无名.gsv";
    ASSERT_TRUE(qel_fixture::WriteSavePackage(first, save, "level 9"));
    ASSERT_TRUE(qel_fixture::WriteSavePackage(second, save, "level 10"));
    save.packageName.clear();
    ASSERT_TRUE(qel_fixture::WriteSavePackage(nameless, save, "level 1"));

    SendMessageW(*dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({nameless, first, second})), 0);
    ASSERT_TRUE(ImportsDone());
    EXPECT_EQ(RowCount(L"com.t.save"), 1);
    EXPECT_EQ(Pending(nameless), nullptr);
    const _tagTaskInfo* row = Row(L"com.t.save");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->filePath, first.c_str());
    EXPECT_EQ(row->name, L"[存档] 星际 跑酷");
    EXPECT_EQ(row->type, L"gsv");
    EXPECT_EQ(row->versionName, L"3.0");
    EXPECT_EQ(row->state, L"等待安装");
    EXPECT_FALSE(row->sizeText.IsEmpty());
    EXPECT_EQ(qel_test::ReadFileBytes(row->iconPath.GetString()), qel_fixture::SolidPng(8, 0x0000FFFF))
        << Utf8(row->iconPath.GetString());
    const appInfostr* record = Pending(first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, L"gsv");
    EXPECT_EQ(record->savePath, first.c_str());
}

// Runs this test program again as a second start: it hands the text in
// QEL_HANDOVER_TEXT to the window titled "Tobrelin游戏助手" the way the
// program's own second start does. Only the child runs it.
TEST(SecondStart, DISABLED_HandsOverTheText) {
    wchar_t text[2048] = L"";
    ASSERT_NE(GetEnvironmentVariableW(L"QEL_HANDOVER_TEXT", text, 2048), 0u);
    HWND running = FindWindowW(nullptr, kMainWindowTitle);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(SendHandOver(running, text));
}

// Handles this thread's messages until the child has ended; its exit code.
int RunAsSecondStart(const std::wstring& text) {
    SetEnvironmentVariableW(L"QEL_HANDOVER_TEXT", text.c_str());
    std::wstring line = L"\"" + qel_test::BesideTest(L"tasks_package_import_test.exe") +
                        L"\" --gtest_also_run_disabled_tests --gtest_filter=SecondStart.DISABLED_HandsOverTheText";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -2;
    DWORD code = static_cast<DWORD>(-1);
    PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, kImportBoundMs);
    if (!GetExitCodeProcess(process.hProcess, &code) || code == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    SetEnvironmentVariableW(L"QEL_HANDOVER_TEXT", nullptr);
    return static_cast<int>(code);
}

TEST_F(PackageImport, DISABLED_OnlyTheOwnSecondStartQueuesWithoutAskingTheUser) {
    const std::wstring own = folder / L"own.gpk", foreign = folder / L"foreign.gpk";
    ASSERT_TRUE(WriteGpk(own, "com.t.own"));
    ASSERT_TRUE(WriteGpk(foreign, "com.t.foreign"));
    g_bAutoInstall = 1;
    g_bPhoneConnected = 1;

    HWND other = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SendCopyData(*dialog, other, L"qel:installpath|" + foreign);
    SendCopyData(*dialog, nullptr, L"qel:installpath|");  // nothing to import
    DestroyWindow(other);
    EXPECT_EQ(RunAsSecondStart(L"qel:installpath|" + own), 0);
    ASSERT_TRUE(ImportsDone());
    ASSERT_TRUE(Row(L"com.t.own") && Row(L"com.t.foreign"));
    EXPECT_FALSE(AwaitsImportConfirmation(Row(L"com.t.own")->taskId));
    EXPECT_TRUE(AwaitsImportConfirmation(Row(L"com.t.foreign")->taskId));

    SendMessageW(*dialog, WM_TIMER, 2, 0);
    EXPECT_EQ(Row(L"com.t.own")->state, L"安装队列中,准备安装");
    EXPECT_EQ(Row(L"com.t.foreign")->state, L"等待安装") << "waits for the user's start";
    // Nor does it come back after a restart as if the user had queued it.
    std::vector<_tagTaskInfo> inProgress, finished;
    dialog->m_listDlg->Snapshot(inProgress, finished);
    for (const _tagTaskInfo& saved : inProgress) EXPECT_NE(saved.packageName, L"com.t.foreign");

    g_bPhoneConnected = 0;
    g_bAutoInstall = 0;
    SendMessageW(*dialog, WM_TIMER, 2, 0);
}

TEST_F(PackageImport, DISABLED_ADownloadCommandSentByAnotherProgramAsksFirst) {
    const std::wstring command = L"qel:download|url=http://127.0.0.1:9/files/route.apk|name=路由 游戏|type=apk"
                                 L"|size=1.0M|package=com.t.route|version=1.0|icon=";
    qel_test::DialogAnswerer no(IDNO);
    SendCopyData(*dialog, nullptr, command);
    EXPECT_EQ(no.Said(), std::vector<std::wstring>{L"是否下载“路由 游戏”？"});
    EXPECT_EQ(Row(L"com.t.route"), nullptr) << "the user said no";
}

// An APK the package reader cannot read is named to the user, not queued.
TEST_F(PackageImport, DISABLED_AnUnreadableApkIsNamed) {
    const std::wstring broken = folder / L"坏 包.apk";
    ASSERT_TRUE(qel_test::WriteFileBytes(broken, "not a package"));
    qel_test::DialogAnswerer ok(IDOK);
    SendMessageW(*dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({broken})), 0);
    ASSERT_TRUE(ImportsDone());
    EXPECT_EQ(ok.Said(), std::vector<std::wstring>{L"安装包“坏 包.apk”解析失败,无法安装!"});
    EXPECT_EQ(Pending(broken), nullptr);
}

}  // namespace
