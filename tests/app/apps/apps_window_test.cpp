// The games tab with the simulated phone plugged in: the phone's apps are
// listed with their icons, the game dictionary marks the game's data folder,
// the list sorts, the confirmation asks about one or several apps, and a
// ticked game is uninstalled with its data folder.
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "phone_window_suite.h"
#include "dskinlite.h"
#include "dictionary/game_dictionary.h"
#include "device/phone_link_state.h"
#include "support/web_standin.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

std::wstring RowValue(HWND list, int row, const wchar_t* item) {
    wchar_t text[MAX_PATH] = {};
    dsGetDrawItemValueEx(list, row, 0, item, text, MAX_PATH);
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the confirmation showed, and how it was answered.
struct Confirmation {
    int answer = IDCANCEL;
    std::wstring question, note;
    bool checkBoxShown = false, seen = false;
};
Confirmation s_confirmation;

BOOL CALLBACK ReadConfirmation(HWND window, LPARAM) {
    wchar_t text[256] = {};
    if (!IsWindowVisible(window) || dsGetDrawItemValue(window, L"m_1", text, 256) < 0) return TRUE;
    s_confirmation.question = text;
    text[0] = 0;
    if (dsGetDrawItemVisible(window, 5) == 1) dsGetDrawItemValue(window, L"m_2", text, 256);
    s_confirmation.note = text;
    s_confirmation.checkBoxShown = IsWindowVisible(GetDlgItem(window, 1050)) != FALSE;
    s_confirmation.seen = true;
    PostMessageW(window, WM_COMMAND, s_confirmation.answer, 0);
    return FALSE;
}

// The confirmation runs its own message loop on this thread; a thread timer
// reads it there and answers it.
void CALLBACK AnswerConfirmation(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), ReadConfirmation, 0);
    if (s_confirmation.seen) KillTimer(nullptr, timer);
}

Confirmation Confirm(int answer, const std::function<void()>& action) {
    s_confirmation = Confirmation();
    s_confirmation.answer = answer;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerConfirmation);
    action();
    KillTimer(nullptr, timer);
    return s_confirmation;
}

class AppsWindow : public PhoneWindowSuite {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenPhoneWindow());
    }
    static void TearDownTestSuite() { ClosePhoneWindow(); }
    static CListCtrl& List() { return s_dialog->m_appList; }
    static const _tagTaskInfo* Row(int row) {
        return reinterpret_cast<const _tagTaskInfo*>(List().GetItemData(row));
    }
    static int RowOf(const wchar_t* packageName) {
        for (int row = 0; row < List().GetItemCount(); ++row) {
            if (Row(row) && Row(row)->packageName == packageName) return row;
        }
        return -1;
    }
    static bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(s_dialog->m_hWnd, id)) != FALSE; }
    static void Command(int id) { SendMessageW(s_dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    static void ClickItem(int row, const wchar_t* item) {
        SendMessageW(s_dialog->m_hWnd, UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(item));
    }

};

TEST_F(AppsWindow, ListsWithIconsSortsAsksAndUninstallsATickedGameWithItsData) {
    const char kGameData[] = "/sdcard/Android/data/com.example.game";
    s_phone->MakeFolder(kGameData);
    Command(IDC_TAB_APPS);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(s_dialog->m_hWnd, IDC_NO_PHONE)));
    s_phone->Set("usb", "\"plugged\"");

    // Both apps, each with the icon the agent sent; refresh comes back on
    // after the last icon.
    const HWND list = List().m_hWnd;
    ASSERT_TRUE(PumpUntil([&] {
        if (List().GetItemCount() != 2 || !Enabled(IDC_BTN_REFRESH_APPS)) return false;
        for (int row = 0; row < 2; ++row) {
            if (!EndsWith(RowValue(list, row, L"appico"), L".png")) return false;
        }
        return true;
    }));
    const int game = RowOf(L"com.example.game");
    ASSERT_GE(game, 0);
    EXPECT_EQ(L"示例游戏", RowValue(list, game, L"fileName"));
    EXPECT_EQ(L"50.00M", RowValue(list, game, L"size"));
    EXPECT_EQ(L" ", RowValue(list, game, L"state"));
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(list, game, 0, L"uninstall"));
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(list, game, 0, L"uninstall_wait"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Row(game)->iconPath.GetString()));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(s_dialog->m_hWnd, IDC_BUSY_ANIMATION)));

    // The dictionary, fetched once from the service, marks the game's data.
    ASSERT_TRUE(PumpUntil([&] {
        if (qel_test::WebStandIn::RequestsTo("/qelhelper/qel_game_data_dic.php").size() < 2) return false;
        std::lock_guard<std::mutex> hold(g_lockDictionary);
        return g_mapGameDictionary.count("com.example.game") == 1 &&
               Row(RowOf(L"com.example.game"))->dataPaths == L"/sdcard/Android/data/com.example.game+";
    }));
    EXPECT_EQ(2u, qel_test::WebStandIn::RequestsTo("/qelhelper/qel_game_data_dic.php").size());
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(list, RowOf(L"com.example.game"), 0, L"package"));
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(list, RowOf(L"com.tobrelin.market"), 0, L"package"));

    // Sorting refills the rows in the new order and marks its command (the
    // agent's whole-number install dates give no time to sort by).
    const HMENU sort = GetSubMenu(s_dialog->m_menu.m_hMenu, 1);
    const struct {
        int command;
        const wchar_t* first;
    } orders[] = {{ID_SORT_BY_SIZE, L"com.example.game"},
                  {ID_SORT_BY_NAME, L"com.tobrelin.market"},
                  {ID_SORT_BY_TYPE, L"com.example.game"}};
    for (const auto& order : orders) {
        Command(order.command);
        ASSERT_EQ(2, List().GetItemCount());
        EXPECT_EQ(order.first, std::wstring(Row(0)->packageName.GetString())) << order.command;
        EXPECT_TRUE(GetMenuState(sort, order.command, MF_BYCOMMAND) & MF_CHECKED) << order.command;
        EXPECT_EQ(L"/sdcard/Android/data/com.example.game+",
                  std::wstring(Row(RowOf(L"com.example.game"))->dataPaths.GetString()));
    }

    // One app by name, without a data package; cancelling queues nothing.
    Confirmation asked = Confirm(IDCANCEL, [&] { ClickItem(RowOf(L"com.tobrelin.market"), L"uninstall"); });
    EXPECT_EQ(L"确定要卸载“Tobrelin市场”?", asked.question);
    EXPECT_EQ(L"", asked.note);
    EXPECT_TRUE(asked.checkBoxShown);

    // All ticked: the count and the data-package note; cancelled again.
    EXPECT_FALSE(Enabled(IDC_BTN_UNINSTALL_CHECKED));
    s_dialog->CheckDlgButton(IDC_CHECK_ALL_APPS, BST_CHECKED);
    Command(IDC_CHECK_ALL_APPS);
    EXPECT_TRUE(Enabled(IDC_BTN_UNINSTALL_CHECKED));
    asked = Confirm(IDCANCEL, [&] { Command(IDC_BTN_UNINSTALL_CHECKED); });
    EXPECT_EQ(L"确定要卸载所选的2个应用?", asked.question);
    EXPECT_EQ(L"注：卸载时将删除数据包文件", asked.note);
    EXPECT_FALSE(asked.checkBoxShown);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(CString(L"可以卸载"), Row(row)->state);

    // Only the game ticked, confirmed: it goes, with its data folder.
    s_dialog->CheckDlgButton(IDC_CHECK_ALL_APPS, BST_UNCHECKED);
    Command(IDC_CHECK_ALL_APPS);
    EXPECT_FALSE(Enabled(IDC_BTN_UNINSTALL_CHECKED));
    ClickItem(RowOf(L"com.example.game"), L"normal_uninstall");
    asked = Confirm(IDOK, [&] { Command(IDC_BTN_UNINSTALL_CHECKED); });
    EXPECT_EQ(L"确定要卸载所选的1个应用?", asked.question);
    ASSERT_TRUE(PumpUntil([&] { return List().GetItemCount() == 1 && !g_bUninstallBusy; }));
    EXPECT_EQ(CString(L"com.tobrelin.market"), Row(0)->packageName);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(s_phone->Store().LocalPath(kGameData).c_str()));
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        for (const _tagTaskInfo& app : g_vecApps) {
            if (app.packageName == L"com.example.game") EXPECT_EQ(CString(L"卸载完成"), app.state);
        }
    }
    const Json::Value packages = s_phone->State()["packages"];
    ASSERT_EQ(1u, packages.size());
    EXPECT_EQ("com.tobrelin.market", packages[0]["name"].asString());
}

}  // namespace
