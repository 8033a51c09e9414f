// The main window as it stands after start-up: title, every control's
// rectangle, visibility, enabled and check state read back from the live
// window, the menu, the docked task pane and the key filter; and where the
// connecting popup and the dialogs open over it.
#include "dskinlite.h"
#include "device/ConnectDialog.h"
#include "pages/HomeChildDlg.h"
#include "places/program_places.h"
#include "tasks/QelListDlg.h"
#include "tasks/download_folder.h"
#include "device/usb_device_record.h"
#include "main_window_fixture.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Expected {
    int id;
    int x, y, width, height;
    bool visible;
    bool enabled;
};

// The fixed layout after set-up, as the user sees it: the home tab chosen
// (the lists collapsed and hidden) and the browsers' empty histories
// disabling the back and forward buttons.
const Expected kLayout[] = {
    {1003, 180, 0, 106, 50, true, true},    {1004, 320, 0, 106, 50, true, true},
    {1005, 470, 0, 106, 50, true, true},    {1049, 620, 0, 106, 50, true, true},
    {1006, 20, 60, 20, 20, false, false},   {1007, 60, 60, 20, 20, false, false},
    {1008, 100, 60, 20, 20, false, false},  {1080, 20, 60, 20, 20, false, true},
    {1012, 60, 60, 20, 20, false, false},    {1013, 100, 60, 20, 20, false, false},
    {1014, 140, 60, 20, 20, false, true},   {1081, 20, 60, 20, 20, false, true},
    {1015, 60, 60, 20, 20, false, false},    {1016, 100, 60, 20, 20, false, false},
    {1017, 140, 60, 20, 20, false, true},   {1092, 300, 62, 70, 22, false, true},
    {1093, 380, 62, 70, 22, false, true},   {1094, 460, 62, 60, 22, false, true},
    {1095, 520, 62, 70, 22, false, true},   {1026, 808, 56, 160, 28, false, true},
    {1029, 968, 56, 36, 28, false, true},   {1000, 890, 7, 24, 24, true, true},
    {1074, 890, 7, 24, 24, false, true},    {1078, 790, 7, 130, 24, false, true},
    {1002, 928, 5, 24, 24, true, true},     {1001, 957, 5, 24, 24, true, true},
    {2, 983, 5, 24, 24, true, true},        {1030, 890, 635, 120, 22, true, true},
    {1037, 890, 635, 120, 22, false, true}, {1050, 114, 60, 20, 20, false, true},
    {1051, 168, 60, 56, 22, false, false},  {1052, 236, 60, 56, 22, false, true},
    {1053, 302, 60, 56, 22, false, true},   {1054, 454, 270, 86, 86, false, true},
    {1055, 270, 155, 434, 351, false, true}, {1066, 10, 70, 80, 30, false, true},
    {1067, 10, 110, 80, 30, false, true},   {1068, 768, 59, 80, 30, false, true},
    {1069, 874, 59, 80, 30, false, true},   {1019, 0, 0, 0, 0, false, true},
    {1065, 0, 0, 0, 0, false, true},         {1070, 0, 0, 0, 0, false, true},
    {1009, 385, 50, 655, 575, true, true},  {1010, 0, 0, 0, 0, true, true},
    {1011, 0, 0, 0, 0, true, true},         {1077, 0, 0, 0, 0, false, true},
};

RECT ClientRectOf(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void ExpectDocked(HWND main, HWND pane) {
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    RECT r;
    GetWindowRect(pane, &r);
    EXPECT_EQ(origin.x + 542, r.left);
    EXPECT_EQ(origin.y + 50, r.top);
    EXPECT_EQ(478, r.right - r.left);
    EXPECT_EQ(576, r.bottom - r.top);
}

// Whether r is centred on over: left and top as integer halving puts them.
void ExpectCentred(const RECT& over, const RECT& r) {
    EXPECT_EQ(over.left + (over.right - over.left - (r.right - r.left)) / 2, r.left);
    EXPECT_EQ(over.top + (over.bottom - over.top - (r.bottom - r.top)) / 2, r.top);
}

RECT WindowRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r;
}

class MainWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A package named on the command line of a first start.
        g_strPendingPackage = L"D:\\dl\\first.gpk";
        s_dialog = OpenMainWindow();
        ASSERT_NE(nullptr, s_dialog);
    }
    static void TearDownTestSuite() {
        CloseMainWindow(s_dialog);
        s_dialog = nullptr;
    }
    static CQelPhoneManagerDlg* s_dialog;
    HWND Main() const { return s_dialog->m_hWnd; }
};
CQelPhoneManagerDlg* MainWindow::s_dialog = nullptr;

TEST_F(MainWindow, TitleFindsTheWindowAndTheCommandLinePackageIsQueued) {
    EXPECT_EQ(Main(), FindWindowW(nullptr, L"Tobrelin游戏助手"));
    // The import thread took the package over: the list is free for the
    // next drop or hand-over.
    EXPECT_EQ(L"D:\\dl\\first.gpk", g_strPendingPackage);
    EXPECT_TRUE(g_vecPendingImports.empty());
}

TEST_F(MainWindow, EveryControlHasItsPlaceAndState) {
    for (const Expected& e : kLayout) {
        SCOPED_TRACE(e.id);
        HWND control = GetDlgItem(Main(), e.id);
        ASSERT_NE(nullptr, control);
        const RECT r = ClientRectOf(Main(), control);
        EXPECT_EQ(e.x, r.left);
        EXPECT_EQ(e.y, r.top);
        EXPECT_EQ(e.width, r.right - r.left);
        EXPECT_EQ(e.height, r.bottom - r.top);
        EXPECT_EQ(e.visible, (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0);
        EXPECT_EQ(e.enabled, IsWindowEnabled(control) != 0);
    }
}

TEST_F(MainWindow, HomeTabIsCheckedAndTheListsHaveOneWideColumn) {
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(Main(), 1003));
    for (int id : {1004, 1005, 1049}) EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(Main(), id)) << id;
    for (int id : {1019, 1065, 1070}) {
        HWND list = GetDlgItem(Main(), id);
        EXPECT_EQ(920, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0)) << id;
        EXPECT_EQ(0, SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0)) << id;
    }
    EXPECT_EQ(0, dsGetDrawItemVisible(Main(), 5));
}

TEST_F(MainWindow, HomePanelSitsLeftOfTheHomeBrowser) {
    const RECT r = ClientRectOf(Main(), s_dialog->m_homeDlg->m_hWnd);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(50, r.top);
    EXPECT_EQ(400, r.right - r.left);
    EXPECT_EQ(575, r.bottom - r.top);
}

TEST_F(MainWindow, MenuHoldsTheThreeSubMenus) {
    CMenu& menu = s_dialog->m_menu;
    ASSERT_EQ(3, menu.GetMenuItemCount());
    const int expected[3][5] = {{32775, 32776, 32790, 32777, 32778}, {32782, 32783, 32786, 32784, 0}, {32788, 0}};
    for (int sub = 0; sub < 3; ++sub)
        for (int i = 0; i < 5 && expected[sub][i]; ++i)
            EXPECT_EQ(static_cast<UINT>(expected[sub][i]), GetMenuItemID(menu.GetSubMenu(sub)->m_hMenu, i));
    wchar_t text[64];
    GetMenuStringW(menu.GetSubMenu(0)->m_hMenu, 32790, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(L"root精灵", text);
}

// The window has not moved since it was created: the pane is docked all the same.
TEST_F(MainWindow, TaskPaneIsHiddenAndDockedFromTheStartAndWhenTheWindowMoves) {
    HWND pane = s_dialog->m_listDlg->m_hWnd;
    ASSERT_NE(nullptr, pane);
    EXPECT_FALSE(IsWindowVisible(pane));
    {
        SCOPED_TRACE("as created");
        ExpectDocked(Main(), pane);
    }
    SetWindowPos(Main(), nullptr, 37, 21, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpMessages();
    SCOPED_TRACE("moved");
    ExpectDocked(Main(), pane);
}

TEST_F(MainWindow, TheTaskButtonShowsThePaneDocked) {
    HWND pane = s_dialog->m_listDlg->m_hWnd;
    // Out of place, as if a move of the window had passed it by.
    MoveWindow(pane, 0, 0, 100, 100, FALSE);
    s_dialog->OnTaskButton();
    EXPECT_TRUE(IsWindowVisible(pane));
    ExpectDocked(Main(), pane);
    SendMessageW(Main(), WM_LBUTTONDOWN, 0, MAKELPARAM(500, 300));
}

TEST_F(MainWindow, AClickOnTheWindowHidesThePaneAndEnablesBothTaskButtons) {
    s_dialog->m_listDlg->ShowWindow(SW_SHOWNOACTIVATE);
    EnableWindow(GetDlgItem(Main(), 1030), FALSE);
    EnableWindow(GetDlgItem(Main(), 1037), FALSE);
    SendMessageW(Main(), WM_LBUTTONDOWN, 0, MAKELPARAM(500, 300));
    EXPECT_FALSE(IsWindowVisible(s_dialog->m_listDlg->m_hWnd));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Main(), 1030)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Main(), 1037)));
}

TEST_F(MainWindow, EnterAndEscapeNeverCloseIt) {
    for (HWND target : {Main(), GetDlgItem(Main(), 1026), GetDlgItem(Main(), 1000)})
        for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
            MSG msg{target, WM_KEYDOWN, key, 0, 0, {0, 0}};
            EXPECT_TRUE(s_dialog->PreTranslateMessage(&msg));
        }
    PumpMessages();
    EXPECT_TRUE(IsWindow(Main()));
    EXPECT_TRUE(IsWindowVisible(Main()));
}

TEST_F(MainWindow, TickingAnInstalledAppRowFlipsItsCheckFlagAndBox) {
    CListCtrl& list = s_dialog->m_appList;
    // The row owns its record: deleting the row frees it.
    auto* record = new _tagTaskInfo;
    _tagTaskInfo& app = *record;
    app.name = L"王者荣耀";
    const int row = list.InsertItem(0, L"");
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
    SendMessageW(Main(), UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(L"normal_uninstall"));
    EXPECT_EQ(1, app.selected);
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(list, row, 0, L"checked_uninstall"));
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(list, row, 0, L"normal_uninstall"));
    SendMessageW(Main(), UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(L"checked_uninstall"));
    EXPECT_EQ(0, app.selected);
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(list, row, 0, L"checked_uninstall"));
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(list, row, 0, L"normal_uninstall"));
    // A name the window does not know changes nothing.
    SendMessageW(Main(), UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(L"normal_uninstall "));
    EXPECT_EQ(0, app.selected);
    list.DeleteItem(row);
}

// Rows own copies of their records; column 0 narrows for the scroll bar at
// the ninth row and widens again on a deletion notice below ten rows.
TEST_F(MainWindow, InstalledAppRowsAndTheirColumn) {
    CListCtrl& list = s_dialog->m_appList;
    list.DeleteAllItems();
    _tagTaskInfo app;
    app.name = L"王者荣耀";
    for (int i = 0; i < 8; ++i) s_dialog->AddAppRow(app);
    EXPECT_EQ(920, list.GetColumnWidth(0));
    const auto* record = reinterpret_cast<const _tagTaskInfo*>(list.GetItemData(0));
    EXPECT_EQ(CString(L"可以卸载"), record->state);
    EXPECT_EQ(CString(L""), app.state);
    wchar_t icon[32] = {};
    dsGetDrawItemValueEx(list, 0, 0, L"appico", icon, 32);
    EXPECT_STREQ(L"list_ico", icon);
    s_dialog->AddAppRow(app);
    EXPECT_EQ(902, list.GetColumnWidth(0));
    s_dialog->AddAppRow(app);
    list.DeleteItem(9);  // noticed while ten rows are there
    EXPECT_EQ(902, list.GetColumnWidth(0));
    list.DeleteItem(8);
    EXPECT_EQ(920, list.GetColumnWidth(0));
    list.DeleteAllItems();
}

TEST_F(MainWindow, ThePageHostsAskForNoBorder) {
    for (CWebUIController* host : {&s_dialog->m_homeUi, &s_dialog->m_storeUi, &s_dialog->m_savesUi}) {
        DOCHOSTUIINFO info{};
        info.cbSize = sizeof info;
        EXPECT_EQ(S_OK, host->GetHostInfo(&info));
        EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER), info.dwFlags & DOCHOSTUIFLAG_NO3DBORDER);
    }
}

// Whether the ANSI code page can write the text: a delete by an ANSI path
// reaches no folder, or another one, where it cannot.
bool HasAnsiForm(const std::wstring& text) {
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lost);
    return !lost;
}

// The package text and file path of a row come from pages, links, imports
// and task files: a removed row takes only the unpack folder that installing
// its package makes beside the package file, never a folder its texts name
// elsewhere, and names that folder as it was checked, whatever the code page.
TEST_F(MainWindow, RemovingATaskRowDeletesOnlyItsOwnUnpackFolder) {
    const std::wstring downloads = DownloadFolder();
    ASSERT_FALSE(downloads.empty());
    qel_test::TempDir outside;
    // Two full-width full stops, which best-fit conversions to some code
    // pages turn into "..", and a Hangul name that code page 936 lacks.
    const std::wstring wide = downloads + L"．．", hangul = downloads + L"한글";
    ASSERT_FALSE(HasAnsiForm(hangul));
    for (const std::wstring& folder : {wide, hangul}) ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const struct {
        std::wstring file, package, folder;
        bool deleted;
    } cases[] = {
        {downloads + L"remove.gpk", L"com.t.remove", downloads + L"~com.t.remove", true},
        {downloads + L"victim.gpk", L"x\\..\\..\\remove-victim", downloads + L"..\\remove-victim", false},
        {outside / L"game.gpk", L"com.t.outside", outside / L"~com.t.outside", true},
        {downloads + L"..\\up.gpk", L"com.t.up", downloads + L"..\\~com.t.up", false},
        {wide + L"\\wide.gpk", L"com.t.wide", wide + L"\\~com.t.wide", true},
        {wide + L"\\wide.gpk", L"com.t.wide", downloads + L"..\\~com.t.wide", false},
        {hangul + L"\\hangul.gpk", L"com.t.hangul", hangul + L"\\~com.t.hangul", true},
    };
    CQelListDlg& pane = *s_dialog->m_listDlg;
    g_bDeleteDownloadedFile = 1;  // no finished rows left behind
    for (const auto& c : cases) {
        ASSERT_TRUE(CreateDirectoryW(c.folder.c_str(), nullptr)) << qel_test::Utf8(c.folder);
        ASSERT_TRUE(qel_test::WriteFileBytes(c.folder + L"\\kept.dat", "data"));
        _tagTaskInfo row;
        row.taskId = 900;
        row.type = L"gpk";
        row.state = L"等待安装";
        row.filePath = c.file.c_str();
        row.packageName = c.package.c_str();
        pane.AddTaskRow(row);
        pane.RemoveTaskRow(pane.m_listDownload.GetItemCount() - 1);
        EXPECT_EQ(c.deleted, !qel_test::FileExists(c.folder + L"\\kept.dat"))
            << qel_test::Utf8(c.file) << " " << qel_test::Utf8(c.package);
        qel_test::RemoveTree(c.folder);
    }
    g_bDeleteDownloadedFile = 0;
    for (const std::wstring& folder : {wide, hangul}) qel_test::RemoveTree(folder);
}

// qelSet.ini's [download] savepath for as long as it lives; none when empty.
struct StoredSavepath {
    explicit StoredSavepath(const std::wstring& folder) {
        WritePrivateProfileStringW(L"download", L"savepath", folder.empty() ? nullptr : folder.c_str(),
                                   SettingsFile().c_str());
    }
    ~StoredSavepath() { WritePrivateProfileStringW(L"download", L"savepath", nullptr, SettingsFile().c_str()); }
};

// "同时删除已下载的文件" takes the package file only where the program
// downloaded it: an imported package's own file is the user's, from either
// list. The download folder is the default one or the stored savepath, which
// the settings dialog keeps with the default's trailing backslash and a
// browsed folder's without; a row's file is one backslash below it either way.
TEST_F(MainWindow, RemovingARowWithItsFileDeletesOnlyADownloadedFile) {
    qel_test::TempDir chosen, desktop;
    const struct {
        std::wstring stored, downloads;
    } settings[] = {
        {L"", ProgramDataPath(L"game")},
        {chosen.Path(), chosen / L""},
        {chosen / L"", chosen / L""},
    };
    CQelListDlg& pane = *s_dialog->m_listDlg;
    g_bDeleteDownloadedFile = 1;
    int name = 0;
    for (const auto& setting : settings) {
        const StoredSavepath stored(setting.stored);
        EXPECT_EQ(setting.downloads, DownloadFolder()) << "stored " << qel_test::Utf8(setting.stored);
        for (const bool finished : {false, true}) {
            for (const std::wstring& file : {setting.downloads + L"own.gpk", desktop / L"imported.gpk"}) {
                ASSERT_TRUE(qel_test::WriteFileBytes(file, "package"));
                _tagTaskInfo row;
                row.taskId = 901;
                row.name = (L"file-row-" + std::to_wstring(++name)).c_str();
                row.type = L"gpk";
                row.state = L"等待安装";
                row.filePath = file.c_str();
                if (finished) {
                    pane.AddFinishedRow(row);
                    pane.RemoveFinishedRow(pane.m_listFinish.GetItemCount() - 1);
                } else {
                    pane.AddTaskRow(row);
                    pane.RemoveTaskRow(pane.m_listDownload.GetItemCount() - 1);
                }
                EXPECT_EQ(file == desktop / L"imported.gpk", qel_test::FileExists(file))
                    << qel_test::Utf8(file) << (finished ? " finished" : " in progress") << ", stored "
                    << qel_test::Utf8(setting.stored);
                DeleteFileW(file.c_str());
            }
        }
    }
    g_bDeleteDownloadedFile = 0;
}

// The USB engine traces each connect request on the caller's thread; what
// the popup looked like at that moment is kept.
struct ConnectWatch {
    static HWND popup;
    static int requests;
    static bool paintedAtRequest;
    static LONG CALLBACK OnTrace(EXCEPTION_POINTERS* exception) {
        const EXCEPTION_RECORD& r = *exception->ExceptionRecord;
        if (r.ExceptionCode == DBG_PRINTEXCEPTION_C && r.NumberParameters >= 2 &&
            std::strstr(reinterpret_cast<const char*>(r.ExceptionInformation[1]), "usb_engine: ConnectDevice ")) {
            ++requests;
            paintedAtRequest = IsWindowVisible(popup) && !GetUpdateRect(popup, nullptr, FALSE);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
};
HWND ConnectWatch::popup = nullptr;
int ConnectWatch::requests = 0;
bool ConnectWatch::paintedAtRequest = false;

// A phone on the cable that adb cannot reach yet: the popup is up and
// painted before the engine is asked to connect it.
TEST_F(MainWindow, ConnectingPopupIsPaintedBeforeTheConnectRequest) {
    HWND popup = s_dialog->m_connectDlg->m_hWnd;
    ConnectWatch::popup = popup;
    PVOID watch = AddVectoredExceptionHandler(1, &ConnectWatch::OnTrace);
    auto* record = new UsbDeviceRecord{};
    std::strcpy(record->deviceId, "4df1e80e3cd26ff3");
    std::strcpy(record->serial, "4df1e80e3cd26ff3");
    record->present = 1;
    SendMessageW(Main(), UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(record));
    RemoveVectoredExceptionHandler(watch);

    EXPECT_EQ(1, ConnectWatch::requests);
    EXPECT_TRUE(ConnectWatch::paintedAtRequest);
    const RECT r = WindowRect(popup);
    EXPECT_EQ(498, r.right - r.left);
    EXPECT_EQ(302, r.bottom - r.top);
    ExpectCentred(WindowRect(Main()), r);
    s_dialog->m_connectDlg->ShowWindow(SW_HIDE);
}

// The dialog the next activation brings up: where it stands, then closed.
struct OpenedDialog {
    static HWND main;
    static bool seen;
    static RECT place;
    static LRESULT CALLBACK OnActivation(int code, WPARAM wParam, LPARAM lParam) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE && !seen && window != main)
            if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(window))) {
                seen = true;
                GetWindowRect(window, &place);
                dialog->EndDialog(IDCANCEL);
            }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};
HWND OpenedDialog::main = nullptr;
bool OpenedDialog::seen = false;
RECT OpenedDialog::place{};

void AskToUninstallAnApp(CQelPhoneManagerDlg& dialog) {
    CListCtrl& list = dialog.m_appList;
    const int row = list.InsertItem(0, L"");
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(new _tagTaskInfo));
    const int ask = g_bAskBeforeUninstall;
    g_bAskBeforeUninstall = 1;
    SendMessageW(dialog.m_hWnd, UM_SKIN_ITEM_CLICK, row, reinterpret_cast<LPARAM>(L"uninstall"));
    g_bAskBeforeUninstall = ask;
    list.DeleteItem(row);
}

// Every dialog of the window opens centred over it, and over the screen
// while the window is minimised or hidden.
TEST_F(MainWindow, DialogsOpenCentredOverTheWindowOrTheScreen) {
    const struct {
        const char* name;
        std::function<void(CQelPhoneManagerDlg&)> open;
    } dialogs[] = {
        {"login", [](CQelPhoneManagerDlg& d) { d.OnShowLogin(0, 0); }},
        {"feedback", [](CQelPhoneManagerDlg& d) { d.OnFeedback(); }},
        {"settings", [](CQelPhoneManagerDlg& d) { d.OnSystemSettings(); }},
        {"about", [](CQelPhoneManagerDlg& d) { d.OnAbout(); }},
        {"uninstall", AskToUninstallAnApp},
        {"backup chooser", [](CQelPhoneManagerDlg& d) { d.ShowBackupChooser(); }},
        {"Google services", [](CQelPhoneManagerDlg& d) { d.OnShowGoogleServices(0, 0); }},
        {"update", [](CQelPhoneManagerDlg& d) { d.OnCheckUpdate(); }},
    };
    const struct {
        const char* name;
        int show;
    } states[] = {{"shown", SW_SHOWNORMAL}, {"minimised", SW_MINIMIZE}, {"hidden", SW_HIDE}};

    // Dialogs without a parent belong to the program's main window.
    CWinApp app;
    app.m_pMainWnd = s_dialog;
    OpenedDialog::main = Main();
    HHOOK hook = SetWindowsHookExW(WH_CBT, &OpenedDialog::OnActivation, nullptr, GetCurrentThreadId());
    RECT screen;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    // Off the screen's centre, so the two places differ.
    SetWindowPos(Main(), nullptr, screen.left + 3, screen.top + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    for (const auto& state : states) {
        ShowWindow(Main(), state.show);
        PumpMessages();
        const RECT over = state.show == SW_SHOWNORMAL ? WindowRect(Main()) : screen;
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(std::string(dialog.name) + ", window " + state.name);
            OpenedDialog::seen = false;
            dialog.open(*s_dialog);
            EXPECT_TRUE(OpenedDialog::seen);
            if (OpenedDialog::seen) ExpectCentred(over, OpenedDialog::place);
        }
    }
    UnhookWindowsHookEx(hook);
    ShowWindow(Main(), SW_SHOWNORMAL);
    PumpMessages();
    app.m_pMainWnd = nullptr;
}

}  // namespace
