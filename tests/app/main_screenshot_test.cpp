// The skinned main window on an X server, kept as a picture in the test
// output.
#include "main_window_fixture.h"

#include "child_process.h"
#include "screen_capture.h"

#include <gtest/gtest.h>

using namespace qel_test;

namespace {

TEST(MainWindowPicture, SkinnedWindowWithItsTabs) {
    CQelPhoneManagerDlg* dialog = OpenMainWindow();
    ASSERT_NE(nullptr, dialog);
    dialog->SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dialog->UpdateWindow();
    PumpMessages();

    RECT shown;
    dialog->GetWindowRect(&shown);
    EXPECT_EQ(1020, shown.right - shown.left);
    EXPECT_EQ(660, shown.bottom - shown.top);
    const std::wstring folder = BesideTest(L"test-output");
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\app_main_screenshot_test").c_str(), nullptr);
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Screenshot(shown, folder + L"\\app_main_screenshot_test\\main_window.png", pixels));
    const int width = shown.right - shown.left;
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; };
    // The title bar's blue band and the white status bar at the bottom.
    const uint32_t band = at(60, 45);
    EXPECT_GT(band & 0xFF, (band >> 16) & 0xFF) << std::hex << band;
    EXPECT_EQ(0xFFFFFFu, at(700, 645)) << std::hex << at(700, 645);
    CloseMainWindow(dialog);
}

}  // namespace
