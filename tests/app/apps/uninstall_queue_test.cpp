// The uninstall queue of the main window against the simulated phone: timer 3
// takes the queued rows one at a time; a removed app loses its row and its
// data folder, an app adb could not remove stays, marked as failed.
#include "main/GlobalRecords.h"
#include "agent_session.h"
#include "dskinlite.h"
#include "main_window_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

void AddRow(CListCtrl& list, int taskId, const wchar_t* packageName, const wchar_t* dataPaths) {
    auto* record = new _tagTaskInfo;
    record->taskId = taskId;
    record->name = packageName;
    record->packageName = packageName;
    record->dataPaths = dataPaths;
    record->state = L"可以卸载";
    const int row = list.InsertItem(list.GetItemCount(), L"");
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
}

const _tagTaskInfo* RowRecord(CListCtrl& list, int row) {
    return reinterpret_cast<const _tagTaskInfo*>(list.GetItemData(row));
}

TEST(UninstallQueue, RemovedAppLosesRowAndDataFailedOneStays) {
    PhoneFolder phone;
    MakeReady(phone);
    phone.Set("packages", R"([{"name":"com.example.game"}])");
    for (const char* folder : {"/sdcard/game/data", "/sdcard/other/data"}) phone.MakeFolder(folder);

    CQelPhoneManagerDlg* dialog = OpenMainWindow();
    ASSERT_NE(nullptr, dialog);
    CListCtrl& list = dialog->m_appList;
    list.DeleteAllItems();
    AddRow(list, 1, L"com.example.game", L"/sdcard/game/data+");
    AddRow(list, 2, L"com.example.other", L"/sdcard/other/data+");
    dialog->QueueAppUninstall(0);
    dialog->QueueAppUninstall(1);
    dialog->CancelAppUninstall(1);
    EXPECT_STREQ(L"可以卸载", RowRecord(list, 1)->state.GetString());
    dialog->QueueAppUninstall(1);
    EXPECT_STREQ(L"等待卸载", RowRecord(list, 0)->state.GetString());

    g_bPhoneConnected = 1;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    auto settled = [&] {
        return list.GetItemCount() == 1 && RowRecord(list, 0)->state == L"卸载失败" && !g_bUninstallBusy;
    };
    while (!settled() && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    ASSERT_TRUE(settled());
    EXPECT_STREQ(L"com.example.other", RowRecord(list, 0)->packageName.GetString());
    // The failed row offers its uninstall button again, without the busy mark.
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(list, 0, 0, L"uninstall"));
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(list, 0, 0, L"uninstall_do"));
    EXPECT_FALSE(phone.Has("/sdcard/game/data"));
    EXPECT_TRUE(phone.Has("/sdcard/other/data"));
    g_bPhoneConnected = 0;
    CloseMainWindow(dialog);
}

}  // namespace
