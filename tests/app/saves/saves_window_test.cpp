// A user's road through the saves against the simulated phone: games ticked
// in the save list are backed up one by one with the agent's mixed answers,
// the archives appear in the local save list, and a save is restored to the
// phone through the install worker.
#include "saves/GsvList.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "agent_session.h"
#include "dskinlite.h"
#include "gsv_fixture.h"
#include "install/install_worker.h"
#include "saves/local_saves.h"
#include "main_window_fixture.h"
#include "package_fixtures.h"
#include "device/phone_link_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const DWORD kBackupBoundMs = 300000;

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring SavesFolder() { return ProgramFolder() + L"\\QelDownload\\gsvfile\\"; }

std::vector<std::wstring> SaveFiles() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((SavesFolder() + L"*.gsv").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring DialogItem(HWND dialog, const wchar_t* item) {
    wchar_t text[128] = {};
    dsGetDrawItemValue(dialog, item, text, 128);
    return text;
}

std::wstring RowItem(HWND list, int row, const wchar_t* item) {
    wchar_t text[256] = {};
    dsGetDrawItemValueEx(list, row, 0, item, text, 256);
    return text;
}

_tagTaskInfo App(const wchar_t* packageName, const wchar_t* state = L"") {
    _tagTaskInfo app;
    app.name = packageName;
    app.packageName = packageName;
    app.state = state;
    return app;
}

// An archive of exactly `size` bytes: one stored entry padded to fit.
std::string WriteArchiveOfSize(const std::wstring& path, size_t size) {
    std::string data(1000, 's');
    qel_fixture::ZipEntry entry = qel_fixture::File("save/data.bin", data);
    entry.kind = qel_fixture::ZipEntry::kStored;
    qel_fixture::WriteZip(path, {entry});
    entry.bytes.resize(entry.bytes.size() + size - qel_test::ReadFileBytes(path).size(), 'd');
    qel_fixture::WriteZip(path, {entry});
    return qel_test::ReadFileBytes(path);
}

const _tagTaskInfo* Record(const CListCtrl& list, int row) {
    return reinterpret_cast<const _tagTaskInfo*>(list.GetItemData(row));
}

// The state of the task row with that id, in either list of the pane.
CString TaskState(CQelPhoneManagerDlg* dialog, int taskId) {
    for (CListCtrl* list : {&dialog->m_listDlg->m_listDownload, &dialog->m_listDlg->m_listFinish})
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (Record(*list, row) && Record(*list, row)->taskId == taskId) return Record(*list, row)->state;
    return CString(L"(none)");
}

class SavesRoad : public ::testing::Test {
protected:
    SavesRoad() : agent(phone) {
        MakeReady(phone);
        qel_test::RemoveTree(ProgramFolder() + L"\\QelDownload\\gsvfile");
        g_strDeviceSerial = L"4df1e80e3cd26ff3";
        dialog = OpenMainWindow(false);
    }
    ~SavesRoad() override {
        PumpUntil([] { return LocalSaveListingsRunning() == 0 && InstallWorkerTaskId() == 0; }, kBackupBoundMs);
        if (dialog) CloseMainWindow(dialog);
        g_bDeviceReady = 0;
    }

    // The save list shows the listed apps, each ticked.
    void TickAll(CGsvList& list) {
        ASSERT_TRUE(PumpUntil([&] { return list.m_list.GetItemCount() > 0; }, 30000));
        for (int row = 0; row < list.m_list.GetItemCount(); ++row)
            ::SendMessageW(list.m_hWnd, UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(L"normal_gsv"));
    }

    // Queues the local save row for restore and lets the worker run it.
    CString Restore(int row) {
        dialog->RestoreLocalSave(row);
        const int taskId = Record(dialog->m_localSaveList, row)->taskId;
        _tagTaskInfo* task = nullptr;
        CListCtrl& tasks = dialog->m_listDlg->m_listDownload;
        for (int i = 0; i < tasks.GetItemCount(); ++i)
            if (Record(tasks, i)->taskId == taskId) task = const_cast<_tagTaskInfo*>(Record(tasks, i));
        EXPECT_NE(nullptr, task);
        if (!task || !dialog->StartInstallWorker(task)) return L"(not started)";
        EXPECT_TRUE(PumpUntil([] { return InstallWorkerTaskId() == 0; }, kBackupBoundMs));
        PumpMessages();
        return TaskState(dialog, taskId);
    }

    // The phone's call log, timed, for a failure to show what the phone saw.
    std::string CallLog() const {
        std::string text = "calls of the phone:\n";
        for (const std::string& line : phone.LogLines()) text += line + "\n";
        return text;
    }

    PhoneFolder phone;
    AgentDouble agent;
    CQelPhoneManagerDlg* dialog = nullptr;
};

TEST_F(SavesRoad, BackUpMixedGamesThenListAndRestore) {
    ASSERT_NE(nullptr, dialog);
    // The phone's apps as the agent listed them: a game with a save, one
    // with a 2048-byte save, the agent (no save), a name that cannot be a
    // package, a game whose agent answers -12, and one uninstalled since.
    const std::string small = WriteArchiveOfSize(phone.Store().FixturePath("saves/small.gsv"), 2048);
    ASSERT_EQ(2048u, small.size());
    phone.Set("packages/-", R"({"name":"com.example.small","save":"saves/small.gsv"})");
    phone.Set("packages/-", R"({"name":"com.example.gone","save_code":-12})");
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        g_vecApps = {App(L"..\\evil"), App(L"com.example.game"), App(L"com.example.small"),
                     App(L"com.tobrelin.market"), App(L"com.example.gone"), App(L"com.example.old", L"卸载完成")};
    }
    ::EnableWindow(::GetDlgItem(dialog->m_hWnd, IDC_BTN_REFRESH_APPS), TRUE);

    CGsvList list(dialog);
    ASSERT_TRUE(list.Create(IDD_GSV_LIST, dialog));
    list.ShowWindow(SW_SHOW);
    TickAll(list);
    ASSERT_EQ(5, list.m_list.GetItemCount());
    EXPECT_EQ(L"已选择5个应用", DialogItem(list.m_hWnd, L"count"));
    ::SendMessageW(list.m_hWnd, UM_SKIN_ITEM_CLICK, 4, reinterpret_cast<LPARAM>(L"checked_gsv"));
    EXPECT_EQ(L"已选择4个应用", DialogItem(list.m_hWnd, L"count"));
    ::SendMessageW(list.m_hWnd, UM_SKIN_ITEM_CLICK, 4, reinterpret_cast<LPARAM>(L"normal_gsv"));
    ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(list.m_hWnd, IDC_GSV_BACKUP)));

    ::SendMessageW(list.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_GSV_BACKUP, BN_CLICKED), 0);
    EXPECT_EQ(L"正在备份存档  1/5 ", DialogItem(list.m_hWnd, L"state"));
    ASSERT_TRUE(PumpUntil([&] { return dsGetDrawItemVisible(list.m_hWnd, 3) == 1; }, kBackupBoundMs));
    EXPECT_EQ(L"backup_error", DialogItem(list.m_hWnd, L"img"));
    EXPECT_EQ(L"成功2个,失败3个", DialogItem(list.m_hWnd, L"result"));
    EXPECT_EQ(L"失败原因：没有安装对应的游戏", DialogItem(list.m_hWnd, L"error"));
    EXPECT_EQ(L"正在备份存档  5/5 ", DialogItem(list.m_hWnd, L"state"));
    list.DestroyWindow();

    // The name that cannot be a package was never asked for; the failures
    // left no archive; the 2048 bytes came whole.
    int asked = 0;
    for (const std::string& call : CallsOf(phone, "agent")) asked += call.find("getGsvFile") != std::string::npos;
    EXPECT_EQ(4, asked);
    std::vector<std::string> archives;
    for (const std::wstring& name : SaveFiles()) archives.push_back(qel_test::ReadFileBytes(SavesFolder() + name));
    std::sort(archives.begin(), archives.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    ASSERT_EQ(2u, archives.size());
    EXPECT_EQ(small, archives[0]);
    EXPECT_EQ(qel_test::ReadFileBytes(phone.Store().FixturePath("saves/com.example.game.gsv")), archives[1]);

    // Beside them: an older save of the game, and packages that are no save
    // of a game (a hostile package name, a broken archive).
    qel_fixture::SaveValues older{"示例游戏", "com.example.game", "1.1", "", "old.sav", ""};
    ASSERT_TRUE(qel_fixture::WriteSavePackage(SavesFolder() + L"1600000000.gsv", older, "old data"));
    qel_fixture::SaveValues hostile{"坏", "..\\..\\evil", "1", "", "..\\..\\x.sav", ""};
    ASSERT_TRUE(qel_fixture::WriteSavePackage(SavesFolder() + L"1600000001.gsv", hostile, "bad"));
    qel_test::WriteFileBytes(SavesFolder() + L"1600000002.gsv", "not an archive");

    g_bDeviceReady = 1;
    dialog->OnMySavesTab();
    CListCtrl& saves = dialog->m_localSaveList;
    ASSERT_TRUE(PumpUntil([] { return LocalSaveListingsRunning() == 0; }, kBackupBoundMs));
    EXPECT_TRUE(::IsWindowVisible(saves.m_hWnd));
    ASSERT_EQ(2, saves.GetItemCount());
    int fresh = 0;
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(L"[存档] 示例游戏", RowItem(saves.m_hWnd, row, L"fileName"));
        EXPECT_EQ(0u, RowItem(saves.m_hWnd, row, L"date").find(L"备份时间：20"));
        if (RowItem(saves.m_hWnd, row, L"version") == L"游戏版本：1.2") fresh = row;
    }
    EXPECT_EQ(L"游戏版本：1.1", RowItem(saves.m_hWnd, 1 - fresh, L"version"));
    const std::wstring freshPath = Record(saves, fresh)->filePath.GetString();
    EXPECT_EQ(L"存档大小：" + std::wstring(Record(saves, fresh)->sizeText.GetString()),
              RowItem(saves.m_hWnd, fresh, L"size"));

    // The same save twice makes one task row.
    dialog->RestoreLocalSave(fresh);
    dialog->RestoreLocalSave(fresh);
    EXPECT_EQ(1, dialog->m_listDlg->m_listDownload.GetItemCount());
    EXPECT_STREQ(L"还原存档成功！", Restore(fresh).GetString()) << CallLog();
    std::string pushLine, restoreLine;
    for (const std::string& call : CallsOf(phone, "adb"))
        if (call.find("push ") != std::string::npos) pushLine = call;
    for (const std::string& call : CallsOf(phone, "agent"))
        if (call.find("pushGsvFile") != std::string::npos) restoreLine = call;
    const std::string prefix = "{\"event\":\"pushGsvFile\",\"content\":\"mnt/sdcard/QelBackup/user/";
    ASSERT_EQ(0u, restoreLine.find(prefix)) << restoreLine;
    const std::string pushedName = restoreLine.substr(prefix.size(), restoreLine.size() - prefix.size() - 2);
    EXPECT_NE(std::string::npos, pushLine.find("\\" + pushedName + " /mnt/sdcard/QelBackup/user/")) << pushLine;
    EXPECT_EQ(qel_test::ReadFileBytes(freshPath),
              qel_test::ReadFileBytes(phone.Store().LocalPath("/mnt/sdcard/QelBackup/user/" + pushedName)));
    EXPECT_TRUE(qel_test::FileExists(freshPath));

    phone.Set("agent_codes/pushGsvFile", "-12");
    EXPECT_STREQ(L"失败：没有安装对应的游戏", Restore(1 - fresh).GetString()) << CallLog();
    EXPECT_TRUE(qel_test::FileExists(SavesFolder() + L"1600000000.gsv"));

    // A push whose adb ended without a word, as one ended from outside does,
    // put nothing on the phone: the restore fails at the push, and the agent
    // is never asked to restore a save that is not there.
    const auto restoresAsked = [&] {
        const std::vector<std::string> calls = CallsOf(phone, "agent");
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.find("pushGsvFile") != std::string::npos; });
    };
    const auto restoresBefore = restoresAsked();
    phone.Set("faults/-", R"({"match":"push","stdout":""})");
    EXPECT_STREQ(L"安装失败！", Restore(1 - fresh).GetString()) << CallLog();
    EXPECT_EQ(restoresBefore, restoresAsked()) << CallLog();
    EXPECT_TRUE(qel_test::FileExists(SavesFolder() + L"1600000000.gsv"));

    // Deleting a save lists the folder again without it.
    dialog->DeleteLocalSave(1 - fresh);
    ASSERT_TRUE(PumpUntil([&] { return LocalSaveListingsRunning() == 0 && saves.GetItemCount() == 1; }, 60000));
    EXPECT_FALSE(qel_test::FileExists(SavesFolder() + L"1600000000.gsv"));
}

}  // namespace
