// The screens a new user meets, drawn on an X server and kept as pictures
// in the test output: the header. Each picture is checked where a control
// could hide or clip another.
#include "main_window_fixture.h"
#include "window_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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

}  // namespace
