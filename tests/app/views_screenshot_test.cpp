// The screens a new user meets, drawn on an X server and kept as pictures
// in the test output: the header, the games tab and its saves view and the
// task pane. Each picture is checked where a control could hide or clip
// another.
#include "main_window_fixture.h"
#include "local_saves.h"
#include "window_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel_test::InkOnWhite;

qel_test::WindowPicture Picture(HWND window, const wchar_t* name) {
    return qel_test::WindowPicture(window, L"app_views_screenshot_test", name);
}

int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }
// White text on the blue title bars.
bool WhiteText(uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; }

RECT PlaceIn(HWND parent, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(parent, id), &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class Views : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dialog = OpenMainWindow();
        if (dialog) dialog->SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        PumpMessages();
    }
    static void TearDownTestSuite() {
        g_bDeviceReady = 0;
        if (dialog) CloseMainWindow(dialog);
        dialog = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, dialog); }
    static CQelPhoneManagerDlg* dialog;
};
CQelPhoneManagerDlg* Views::dialog = nullptr;

// The program's name beside the logo, its last glyph too.
TEST_F(Views, HeaderShowsTheWholeTitle) {
    dialog->UpdateWindow();
    PumpMessages();
    const qel_test::WindowPicture shot = Picture(*dialog, L"header");
    ASSERT_TRUE(shot.Saved());
    const int tabs = PlaceIn(*dialog, IDC_TAB_HOME).left;
    const std::vector<int> ink = shot.InkColumns(44, 12, tabs, 38, WhiteText);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.back() - ink.front(), 110) << "from " << ink.front() << " to " << ink.back();
}

// The games tab with a phone: the check-all box's label in full before the
// uninstall button; the saves view has no such box and no label, and its
// empty list says so.
TEST_F(Views, GamesTabLabelsItsCheckBoxAndTheSavesViewItsEmptyList) {
    g_bDeviceReady = 1;
    g_bShowMySaves = 0;
    dialog->OnAppsTab();
    dialog->UpdateWindow();
    PumpMessages();
    const RECT box = PlaceIn(*dialog, IDC_CHECK_ALL_APPS), uninstall = PlaceIn(*dialog, IDC_BTN_UNINSTALL_CHECKED);
    {
        const qel_test::WindowPicture shot = Picture(*dialog, L"games_tab");
        ASSERT_TRUE(shot.Saved());
        const std::vector<int> label = shot.InkColumns(box.right, box.top, uninstall.left, box.bottom, InkOnWhite);
        ASSERT_FALSE(label.empty());
        EXPECT_GE(label.back() - label.front(), 20) << "two glyphs";
        EXPECT_LT(label.back(), uninstall.left - 2) << "the label ends before the button";
    }

    dialog->OnMySavesTab();
    while (LocalSaveListingsRunning() > 0) PumpMessages();
    dialog->m_localSaveList.DeleteAllItems();
    dialog->UpdateWindow();
    PumpMessages();
    const qel_test::WindowPicture shot = Picture(*dialog, L"my_saves");
    ASSERT_TRUE(shot.Saved());
    EXPECT_TRUE(shot.InkColumns(box.left, box.top, uninstall.right, box.bottom, InkOnWhite).empty());
    const RECT list = PlaceIn(*dialog, IDC_LIST_LOCAL_SAVES);
    const int middle = (list.top + list.bottom) / 2;
    EXPECT_GE(shot.InkColumns(list.left, middle - 12, list.right, middle + 12, InkOnWhite).size(), 40u)
        << "the text of the empty list";
    dialog->OnInstalledGamesTab();
    g_bDeviceReady = 0;
}

// The pane's two tabs carry their captions before any task exists.
TEST_F(Views, TaskPaneTabsHaveCaptionsWithoutTasks) {
    dialog->OnTaskButton();
    CQelListDlg& pane = dialog->m_listDlg;
    ASSERT_TRUE(pane.IsWindowVisible());
    pane.UpdateWindow();
    PumpMessages();
    const qel_test::WindowPicture shot = Picture(pane, L"task_pane");
    ASSERT_TRUE(shot.Saved());
    for (int tab : {1017, 1018}) {
        const RECT r = PlaceIn(pane, tab);
        const int middle = (r.top + r.bottom) / 2;
        EXPECT_GE(shot.InkColumns(r.left + 4, middle - 7, r.right - 4, middle + 7, InkOnWhite).size(), 20u) << tab;
    }
    dialog->OnTaskButton();
}

}  // namespace
