// The screens a new user meets, drawn on an X server and kept as pictures
// in the test output: the header, the games tab and its saves view, the
// task pane, the backup chooser, the Google-services dialog and the
// connecting popup. Each picture is checked where a control could hide or
// clip another; the popup's also while it appears.
#include "saves/BackupDlg.h"
#include "device/ConnectDialog.h"
#include "device/usb_device_record.h"
#include "tasks/QelListDlg.h"
#include "gservices/google_services_dialog.h"
#include "main_window_fixture.h"
#include "saves/local_saves.h"
#include "support/screen_capture.h"
#include "support/window_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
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

// What an unpainted window shows on the screen.
bool NearBlack(uint32_t c) { return Red(c) < 0x20 && Green(c) < 0x20 && Blue(c) < 0x20; }

// The screen inside an area pictured over and over on a thread of its own,
// from its construction (the first picture is taken before it returns)
// until Stop: the most pixels a picture held near-black that were not so
// in the first.
class DarkestFrame {
public:
    explicit DarkestFrame(const RECT& area) : area_(area), first_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = CreateThread(nullptr, 0, &DarkestFrame::Run, this, 0, nullptr);
        HANDLE either[] = {first_, thread_};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
    }
    ~DarkestFrame() {
        Stop();
        CloseHandle(first_);
    }
    int Stop() {
        stop_ = true;
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return darkest_;
    }
    // Pixels of a picture of the area near-black that were not so at first.
    int NewBlack(const std::vector<uint32_t>& pixels) const {
        int n = 0;
        for (size_t i = 0; i < pixels.size() && i < before_.size(); ++i) n += NearBlack(pixels[i]) && !NearBlack(before_[i]);
        return n;
    }

private:
    static DWORD WINAPI Run(void* self) {
        auto& watch = *static_cast<DarkestFrame*>(self);
        qel_test::ScreenPixels(watch.area_, watch.before_);
        SetEvent(watch.first_);
        std::vector<uint32_t> pixels;
        while (!watch.stop_) {
            qel_test::ScreenPixels(watch.area_, pixels);
            watch.darkest_ = std::max(watch.darkest_, watch.NewBlack(pixels));
        }
        return 0;
    }
    const RECT area_;
    HANDLE first_;
    HANDLE thread_ = nullptr;
    std::vector<uint32_t> before_;
    std::atomic<bool> stop_{false};
    int darkest_ = 0;
};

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

// A phone on the cable: the connecting popup's first frames on the screen
// are its finished look. An unpainted window or control shows black, so no
// picture of its place from the plug on may be darker than the settled
// popup.
TEST_F(Views, ConnectingPopupAppearsPainted) {
    HWND popup = dialog->m_connectDlg->m_hWnd;
    RECT main;
    dialog->GetWindowRect(&main);
    const int width = 498, height = 302;
    const int left = main.left + (main.right - main.left - width) / 2, top = main.top + (main.bottom - main.top - height) / 2;
    const RECT place{left, top, left + width, top + height};
    DarkestFrame frames(place);
    auto* record = new UsbDeviceRecord{};
    std::strcpy(record->deviceId, "4df1e80e3cd26ff3");
    record->present = 1;
    dialog->SendMessage(UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(record));
    PumpMessages();
    const int darkest = frames.Stop();

    RECT shown;
    GetWindowRect(popup, &shown);
    ASSERT_TRUE(IsWindowVisible(popup));
    ASSERT_TRUE(EqualRect(&shown, &place)) << shown.left << "," << shown.top << " " << shown.right << "," << shown.bottom;
    const qel_test::WindowPicture settled = Picture(popup, L"connecting_popup");
    ASSERT_TRUE(settled.Saved());
    std::vector<uint32_t> pixels;
    qel_test::ScreenPixels(place, pixels);
    const int settledBlack = frames.NewBlack(pixels);
    // One control left unpainted is 484 pixels; the spinner turns between
    // pictures.
    EXPECT_LT(darkest - settledBlack, 100) << "settled " << settledBlack << " of " << width * height;
    dialog->m_connectDlg->ShowWindow(SW_HIDE);
}

}  // namespace
