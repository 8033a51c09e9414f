// The skinned main window on an X server, kept as a picture in the test
// output.
#include "main_window_fixture.h"
#include "tasks/QelListDlg.h"

#include "support/test_process.h"
#include "support/screen_capture.h"

#include <gtest/gtest.h>

using namespace qel_test;

namespace {

std::wstring PicturePath(const wchar_t* name) {
    const std::wstring folder = BesideTest(L"test-output");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\app_main_screenshot_test").c_str(), nullptr);
    return folder + L"\\app_main_screenshot_test\\" + name;
}

// The task pane the task button shows before the window has ever moved:
// beside the window's left part, whose logo and tabs stay as they were.
void ExpectPaneDockedInPicture(CQelPhoneManagerDlg* dialog) {
    RECT shown;
    dialog->GetWindowRect(&shown);
    const int width = shown.right - shown.left;
    std::vector<uint32_t> without, with;
    EXPECT_TRUE(Screenshot(shown, PicturePath(L"main_window_before_task_pane.png"), without));
    dialog->OnTaskButton();
    dialog->m_listDlg->UpdateWindow();
    PumpMessages();
    EXPECT_TRUE(Screenshot(shown, PicturePath(L"main_window_task_pane.png"), with));
    size_t changedLeft = 0, changedPane = 0;
    for (int y = 0; y < shown.bottom - shown.top; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (without[at] == with[at]) continue;
            if (x < 530) ++changedLeft;  // the pane's shadow falls 5 pixels left of it
            if (x >= 542 && y >= 50 && y < 626) ++changedPane;
        }
    EXPECT_EQ(0u, changedLeft);
    EXPECT_GT(changedPane, 478u * 576 / 10);  // mostly white like the window beneath
    dialog->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 300));
}

TEST(MainWindowPicture, SkinnedWindowWithItsTabs) {
    CQelPhoneManagerDlg* dialog = OpenMainWindow();
    ASSERT_NE(nullptr, dialog);
    dialog->UpdateWindow();
    PumpMessages();
    ExpectPaneDockedInPicture(dialog);
    dialog->SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->UpdateWindow();
    PumpMessages();

    RECT shown;
    dialog->GetWindowRect(&shown);
    EXPECT_EQ(1020, shown.right - shown.left);
    EXPECT_EQ(660, shown.bottom - shown.top);
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Screenshot(shown, PicturePath(L"main_window.png"), pixels));
    const int width = shown.right - shown.left;
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
    // The title bar's blue band and the white status bar at the bottom.
    const uint32_t band = at(60, 45);
    EXPECT_GT(band & 0xFF, (band >> 16) & 0xFF) << std::hex << band;
    EXPECT_EQ(0xFFFFFFu, at(700, 645)) << std::hex << at(700, 645);
    CloseMainWindow(dialog);
}

}  // namespace
