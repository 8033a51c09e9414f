// The screens a new user meets, drawn on an X server and kept as pictures
// in the test output: the header, the games tab and its saves view, the
// task pane, the backup chooser and the Google-services dialog. Each
// picture is checked where a control could hide or clip another.
#include "saves/BackupDlg.h"
#include "tasks/QelListDlg.h"
#include "gservices/google_services_dialog.h"
#include "main_window_fixture.h"
#include "saves/local_saves.h"
#include "support/window_picture.h"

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
// The skin's title bars run from #3a9bf5 to #1d7fe0.
bool TitleBarBlue(uint32_t c) { return Red(c) < 0x48 && Green(c) > 0x70 && Blue(c) > 0xD8; }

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
    static void Show(CWnd& window) {
        window.ShowWindow(SW_SHOW);
        window.UpdateWindow();
        PumpMessages();
    }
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
    CQelListDlg& pane = *dialog->m_listDlg;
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

// The close button sits at the right end of the chooser's title bar, the
// title's start is free.
TEST_F(Views, BackupChooserClosesAtTheRightOfItsTitle) {
    CBackupDlg chooser(dialog);
    ASSERT_TRUE(chooser.Create(IDD_BACKUP_CHOOSER, dialog));
    chooser.SetWindowPos(nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Show(chooser);
    const qel_test::WindowPicture shot = Picture(chooser, L"backup_chooser");
    ASSERT_TRUE(shot.Saved());
    // The dialog's frame lies around the skinned client area.
    RECT frame, client;
    chooser.GetWindowRect(&frame);
    chooser.GetClientRect(&client);
    chooser.ClientToScreen(&client);
    const int left = client.left - frame.left, top = client.top - frame.top;
    // Inside the rounded corner, left of the title's first glyph.
    for (int x = 4; x < 14; ++x)
        for (int y = 4; y < 32; ++y) ASSERT_TRUE(TitleBarBlue(shot.At(left + x, top + y))) << x << "," << y;
    const RECT close = PlaceIn(chooser, IDCANCEL);
    EXPECT_GT(close.left, client.right - client.left - 40);
    EXPECT_FALSE(
        shot.InkColumns(left + close.left, top + close.top, left + close.right, top + close.bottom, WhiteText).empty())
        << "the close glyph";
    chooser.DestroyWindow();
}

// The skin's own title bar is the dialog's top; no system caption above it.
TEST_F(Views, GoogleServicesDialogHasOneTitleBar) {
    CGsDlg gs(dialog);
    ASSERT_TRUE(gs.Create(IDD_GOOGLE_SERVICES, dialog));
    gs.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Show(gs);
    const qel_test::WindowPicture shot = Picture(gs, L"google_services");
    ASSERT_TRUE(shot.Saved());
    EXPECT_EQ(340, shot.Height());
    for (int y : {2, 18, 33}) EXPECT_TRUE(TitleBarBlue(shot.At(300, y))) << y << " " << std::hex << shot.At(300, y);
    gs.DestroyWindow();
}

}  // namespace
