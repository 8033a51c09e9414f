// The skin kit and its package on a real dialog: the task pane's template
// skinned under an X server, its rows filled, inserted, deleted and clicked.
#include "classlib.h"
#include "demo_ids.h"
#include "dskinlite.h"
#include "skin_model.h"
#include "support/test_files.h"
#include "support/test_process.h"
#include "support/screen_capture.h"
#include "frame/WndShadow.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <string>
#include <vector>

using namespace qel_test;

namespace {

// The pane receives this message when a row item is clicked, with the row index in wParam and a
// pointer to the item's name in lParam. The value lies in the range from WM_USER (1024) upward
// that windows may define for themselves.
const UINT kItemClick = 3007;

// Drains the queue without blocking and returns even if nothing is pending. Three rounds, each
// ending in a GdiFlush, give messages raised by the handlers or by the drawing a chance to be
// dispatched before a test looks at the result.
void Pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        GdiFlush();
    }
}

// The task pane of the program, as the skin draws it.
class CTaskPaneDemo : public CDialogEx {
public:
    CTaskPaneDemo() : CDialogEx(IDD_TASK_PANE) {}

    CListCtrl m_list;
    CWndShadow m_shadow;
    // Row and item name of each click in order of arrival. The name is copied into the string, so
    // an entry does not depend on how long the message's pointer stays valid.
    std::vector<std::pair<int, std::wstring>> clicks;
    // Both are raised only by the list's notifications, so a test can check that the skinned list
    // still reports to its parent. Their difference is the number of rows present.
    int inserted = 0, deleted = 0;

    // A row drawn as the task pane draws it: values, visibility, progress.
    int AddRow(const wchar_t* name, const wchar_t* cue, int percent, const wchar_t* action) {
        // The row has to exist before anything is set on it, because the kit refuses values for a
        // row it does not know. Passing the item count as the index appends the row.
        const int row = m_list.InsertItem(m_list.GetItemCount(), L"");
        Value(row, L"fileName", name);
        Value(row, L"cue", cue);
        // A negative percent means that no progress applies: the text stays a single blank, while
        // 45 gives "45%". The largest int needs ten digits, the sign and the terminator, so 16
        // characters are enough.
        wchar_t pos[16] = L" ";
        if (percent >= 0) swprintf(pos, 16, L"%d%%", percent);
        Value(row, L"pos", pos);
        // The three actions are hidden first and at most one is shown afterwards, so the result
        // does not rest on what the row template shows by default. A null action leaves all three
        // hidden.
        dsSetDrawItemVisibleEx(m_list, row, 0, L"pause", 0, 0);
        dsSetDrawItemVisibleEx(m_list, row, 0, L"start", 0, 0);
        dsSetDrawItemVisibleEx(m_list, row, 0, L"install", 0, 0);
        if (action) dsSetDrawItemVisibleEx(m_list, row, 0, action, 1, 0);
        dsSetProgressItemPos(m_list, row, 0, percent < 0 ? 0 : percent);
        return row;
    }
    void Value(int row, const wchar_t* item, const wchar_t* value) {
        dsSetDrawItemValueEx(m_list, row, 0, item, value, 1);
    }
    std::wstring Read(int row, const wchar_t* item) {
        wchar_t buffer[256];
        // A negative result becomes "(none)", which keeps an unknown row or item apart from a
        // known item whose value is empty.
        return dsGetDrawItemValueEx(m_list, row, 0, item, buffer, 256) < 0 ? L"(none)" : buffer;
    }

protected:
    // The base class comes first because m_list must be bound to its control before a column can
    // be inserted. The skin package and the shadow window class must be in place before this runs,
    // which is why SetUpTestSuite loads and registers them before it creates the pane.
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        m_shadow.AttachTo(m_hWnd);
        m_shadow.SetShadowColor(0);
        m_shadow.SetShadowOffset(0, 0);
        // With no offset, this size is the distance the shadow window reaches beyond the pane. The
        // screenshot test expects the same 5 pixels, so both have to change together.
        m_shadow.SetShadowSize(5);
        m_shadow.SetShadowDarkness(70);
        // The place is stored in a RECT but holds x, y, width and height, in the order MoveWindow
        // takes them. {90, 1, 100, 39} is a control 100 pixels wide at x 90, not one that ends at
        // x 100.
        struct Control {
            int id, kind;
            const wchar_t* element;
            RECT place;
        };
        const Control controls[] = {
            {1017, DS_KIND_RADIO, L"btn_list_download", {90, 1, 100, 39}},
            {1018, DS_KIND_RADIO, L"btn_list_finish", {280, 1, 100, 39}},
            {1019, DS_KIND_LIST, L"list_download", {0, 40, 478, 492}},
            {1022, DS_KIND_CHECK, L"btn_check_all", {9, 548, 16, 16}},
            {1021, DS_KIND_BUTTON, L"btn_start", {40, 544, 54, 22}},
            {1030, DS_KIND_BUTTON, L"btn_pause", {110, 544, 54, 22}},
            {1023, DS_KIND_BUTTON, L"btn_remove", {180, 544, 54, 22}},
            {1029, DS_KIND_BUTTON, L"btn_openpath", {345, 544, 105, 22}},
            {1044, DS_KIND_BUTTON, L"notask", {90, 260, 300, 22}},
        };
        dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"listdialog", 0);
        for (const Control& c : controls) {
            dsSkinWindow(::GetDlgItem(m_hWnd, c.id), c.kind, c.element, 0);
            // Positions are pixels in the pane's client area, so they override the layout of the
            // dialog template. The list starts at y 40, and the pixel checks of the screenshot
            // test add that 40 to positions inside the first row.
            GetDlgItem(c.id)->MoveWindow(c.place.left, c.place.top, c.place.right, c.place.bottom);
        }
        // One column as wide as the list carries the whole row. That is why the kit's row
        // functions are called with column 0 throughout these tests.
        m_list.InsertColumn(0, L"", LVCFMT_LEFT, 478);
        SetDlgItemText(1017, L"正在进行(0)");
        SetDlgItemText(1018, L"已完成(0)");
        CheckDlgButton(1017, BST_CHECKED);
        // Posted rather than sent, so it is handled only when messages are pumped, after the
        // initialisation has returned.
        PostMessage(WM_EXITSIZEMOVE);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1019, m_list); }
    // Clicks are recorded here, ahead of the message map, and the message still goes on to the
    // base class like any other.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kItemClick) clicks.emplace_back(static_cast<int>(wParam), reinterpret_cast<LPCWSTR>(lParam));
        return CDialogEx::WindowProc(message, wParam, lParam);
    }
    // The map is built on the first call and chained to the base class's map, so messages without
    // an entry here are still looked up there. The two entries tie the list's insert and delete
    // notifications to the counters.
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map{CDialogEx::GetMessageMap(),
                                    {msgmap::OnNotify(LVN_INSERTITEM, 1019, &CTaskPaneDemo::OnRowInserted),
                                     msgmap::OnNotify(LVN_DELETEITEM, 1019, &CTaskPaneDemo::OnRowDeleted)}};
        return &map;
    }

private:
    void OnRowInserted(NMHDR*, LRESULT*) {
        ++inserted;
        ShowCount();
    }
    void OnRowDeleted(NMHDR*, LRESULT*) {
        ++deleted;
        ShowCount();
    }
    // Rewrites the caption from the counters instead of asking the list, since a delete
    // notification arrives while the row is still being removed. After 3 inserts and 1 delete the
    // caption shows 2 and control 1044 is hidden; once both counters are equal, the control comes
    // back.
    void ShowCount() {
        wchar_t text[32];
        swprintf(text, 32, L"正在进行(%d)", inserted - deleted);
        SetDlgItemText(1017, text);
        GetDlgItem(1044)->ShowWindow(inserted > deleted ? SW_HIDE : SW_SHOW);
    }
};

// A light desk under the dialog, so the shadow has something to fall on.
HWND MakeDesk() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    // The registered class takes over the brush, so it is not deleted here. The default window
    // procedure fills the window with it when the background is erased, which makes a paint
    // handler unnecessary.
    wc.hbrBackground = CreateSolidBrush(RGB(0xE4, 0xE9, 0xEF));
    wc.lpszClassName = L"QelTestDesk";
    RegisterClassW(&wc);
    // The desk must cover everything the screenshot takes in. The pane stands at (60, 40) and
    // measures 478 by 576, so with a margin of 20 the capture spans x 40 to 558 and y 20 to 636,
    // inside the 640 by 680 here.
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"QelTestDesk", L"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 680, nullptr,
                           nullptr, wc.hInstance, nullptr);
}

// All tests of this fixture share one live dialog. SetUp empties its list and its records, but any
// other change a test makes to the pane stays for the tests after it.
class SkinKit : public testing::Test {
protected:
    // The order matters: common controls and GDI+ are started before the skin is loaded, and the
    // skin and the shadow class are ready before the pane, whose OnInitDialog uses both. The desk
    // is created before the pane so that the pane appears above it.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_gdiplus, &input, nullptr);
        ASSERT_EQ(1, dsLoadSkin(L"skin", 0));
        CWndShadow::RegisterShadowClass(GetModuleHandleW(nullptr));
        s_desk = MakeDesk();
        // One pane for the suite: showing and hiding windows on the X
        // server is slow.
        s_pane = new CTaskPaneDemo;
        ASSERT_TRUE(s_pane->Create(IDD_TASK_PANE));
        // The flags make the call ignore the zero size and the null window to insert after, so
        // only the position changes.
        s_pane->SetWindowPos(nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        s_pane->ShowWindow(SW_SHOW);
        Pump();
    }
    static void TearDownTestSuite() {
        delete s_pane;
        DestroyWindow(s_desk);
    }
    void SetUp() override {
        // Rows are deleted before the counters are cleared, because each deletion raises the
        // deleted count through its notification. In the other order a test would start with the
        // rows of the previous one counted as deleted.
        pane.m_list.DeleteAllItems();
        pane.clicks.clear();
        pane.inserted = pane.deleted = 0;
        Pump();
    }

    // A click with the mouse at the centre of a row item.
    void Click(int row, const wchar_t* item) {
        RECT r;
        // The rectangle is also needed for items that are hidden, since a test clicks one of them.
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(dsGetDrawItemRectEx(pane.m_list, row, 0, item, &r)) << Utf8(item);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Both messages are queued before either is handled, so code that waits for the button to
        // be released while it handles the press finds the release already waiting. The
        // coordinates are relative to the list, as the item's rectangle is.
        pane.m_list.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        pane.m_list.PostMessage(WM_LBUTTONUP, 0, at);
        Pump();
    }

    static ULONG_PTR s_gdiplus;
    static HWND s_desk;
    static CTaskPaneDemo* s_pane;
    // Bound when the fixture object of a test is constructed, which happens after SetUpTestSuite
    // has created the pane.
    CTaskPaneDemo& pane = *s_pane;
};

ULONG_PTR SkinKit::s_gdiplus = 0;
HWND SkinKit::s_desk = nullptr;
CTaskPaneDemo* SkinKit::s_pane = nullptr;

TEST_F(SkinKit, TaskPaneScreenshot) {
    pane.AddRow(L"王者荣耀", L"正在下载  12.6M / 28.0M   (1.20 MB/S)", 45, L"pause");
    pane.AddRow(L"植物大战僵尸2", L"下载完成,等待安装", 100, L"install");
    pane.AddRow(L"天天酷跑", L"下载暂停", 20, L"start");
    // The busy row has no percentage and no action. The calls below hide install_bk, show
    // install_bk_do with the image install_do2 as its value, and take away the remove item.
    const int busy = pane.AddRow(L"部落冲突", L"正在安装...", -1, nullptr);
    dsSetDrawItemVisibleEx(pane.m_list, busy, 0, L"install_bk", 0, 0);
    dsSetDrawItemVisibleEx(pane.m_list, busy, 0, L"install_bk_do", 1, 0);
    dsSetDrawItemValueEx(pane.m_list, busy, 0, L"install_bk_do", L"install_do2", 1);
    dsSetDrawItemVisibleEx(pane.m_list, busy, 0, L"remove", 0, 1);
    // The two states of the row's check mark are separate items, so one has to be hidden when the
    // other is shown.
    dsSetDrawItemVisibleEx(pane.m_list, 0, 0, L"normal", 0, 0);
    dsSetDrawItemVisibleEx(pane.m_list, 0, 0, L"checked", 1, 1);
    // Paints the pane's pending area at once; the pump then handles what is still queued, so that
    // the capture does not show a half-drawn window.
    pane.UpdateWindow();
    Pump();

    RECT shown;
    pane.GetWindowRect(&shown);
    EXPECT_EQ(478, shown.right - shown.left);
    EXPECT_EQ(576, shown.bottom - shown.top);
    RECT shadow;
    ASSERT_TRUE(IsWindowVisible(pane.m_shadow.GetShadowWindow()));
    GetWindowRect(pane.m_shadow.GetShadowWindow(), &shadow);
    // With the pane at (60, 40), the shadow's left edge is at 55 and its bottom edge at 40 + 576 +
    // 5 = 621.
    EXPECT_EQ(shown.left - 5, shadow.left);
    EXPECT_EQ(shown.bottom + 5, shadow.bottom);

    const std::wstring folder = BesideTest(L"test-output");
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the folders may exist from an earlier run.
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\app_skin_test").c_str(), nullptr);
    RECT area = shown;
    InflateRect(&area, 20, 20);
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Screenshot(area, folder + L"\\app_skin_test\\task_pane.png", pixels));
    const int width = area.right - area.left;
    // Takes pane coordinates and adds the 20 pixel margin of the capture, whose rows are 478 + 40
    // = 518 pixels wide. The point (240, 300) is therefore pixel 320 * 518 + 260 = 166020.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y + 20) * width + (x + 20)]; };
    // The pane's body is white; the first row's progress bar is blue up to
    // 45 % of its 200 pixels (x 90..290 of the row, y 40 + 32 in the pane).
    EXPECT_EQ(0xFFFFFFu, at(240, 300));
    // At 45 % the bar is filled for 90 pixels, from x 90 to 180. The point at x 120 lies inside
    // that part, and the one at x 250 lies in the unfilled rest.
    EXPECT_EQ(0x2D8CF0u, at(120, 40 + 34)) << std::hex << at(120, 40 + 34);
    EXPECT_NE(0x2D8CF0u, at(250, 40 + 34));
}

TEST_F(SkinKit, RowItemsFollowInsertsAndDeletes) {
    pane.AddRow(L"a", L"", 10, nullptr);
    pane.AddRow(L"b", L"", 20, L"pause");
    pane.AddRow(L"c", L"", 30, L"start");
    EXPECT_EQ(3, pane.inserted);

    // The kit's item data has to move up with the rows: "b" goes from row 1 to 0 and "c" from 2 to
    // 1, each with its text, visible action and progress.
    pane.m_list.DeleteItem(0);
    EXPECT_EQ(1, pane.deleted);
    EXPECT_EQ(L"b", pane.Read(0, L"fileName"));
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(pane.m_list, 0, 0, L"pause"));
    EXPECT_EQ(20, dsGetProgressItemPos(pane.m_list, 0, 0));
    EXPECT_EQ(L"c", pane.Read(1, L"fileName"));
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(pane.m_list, 1, 0, L"start"));

    // A row put in front starts from the row template.
    ASSERT_EQ(0, pane.m_list.InsertItem(0, L""));
    EXPECT_EQ(L"", pane.Read(0, L"fileName"));
    EXPECT_EQ(L"list_ico", pane.Read(0, L"appico"));
    EXPECT_EQ(0, dsGetDrawItemVisibleEx(pane.m_list, 0, 0, L"pause"));
    EXPECT_EQ(1, dsGetDrawItemVisibleEx(pane.m_list, 0, 0, L"remove"));
    EXPECT_EQ(L"b", pane.Read(1, L"fileName"));
    EXPECT_EQ(L"c", pane.Read(2, L"fileName"));
    // "c" has moved from row 2 to 1 and back to 2 by now, and its progress of 30 has to come along
    // both times.
    EXPECT_EQ(30, dsGetProgressItemPos(pane.m_list, 2, 0));

    // Rows and items the kit does not know read as unknown.
    EXPECT_EQ(L"(none)", pane.Read(3, L"fileName"));
    EXPECT_EQ(L"(none)", pane.Read(0, L"nosuchitem"));
    EXPECT_EQ(0, dsSetDrawItemValueEx(pane.m_list, 7, 0, L"fileName", L"x", 1));

    pane.m_list.DeleteAllItems();
    // Emptying the list must also drop the kit's data; otherwise row 0 would still give the empty
    // file name of the row inserted above.
    EXPECT_EQ(L"(none)", pane.Read(0, L"fileName"));
}

TEST_F(SkinKit, ClickOnRowItemArrivesAs3007WithRowAndName) {
    pane.AddRow(L"a", L"", 0, nullptr);
    pane.AddRow(L"b", L"", 0, nullptr);
    pane.AddRow(L"c", L"", 0, L"pause");
    // Deleting the first row makes the insertion order differ from the current indexes. "c" was
    // added as row 2 but must be reported as row 1.
    pane.m_list.DeleteItem(0);

    Click(1, L"remove");
    Click(1, L"pause");
    Click(0, L"fileName");
    ASSERT_EQ(3u, pane.clicks.size());
    EXPECT_EQ(std::make_pair(1, std::wstring(L"remove")), pane.clicks[0]);
    EXPECT_EQ(std::make_pair(1, std::wstring(L"pause")), pane.clicks[1]);
    EXPECT_EQ(std::make_pair(0, std::wstring(L"fileName")), pane.clicks[2]);

    // A hidden item takes no clicks; the one under it (the row) gets none either.
    pane.clicks.clear();
    Click(0, L"pause");
    EXPECT_TRUE(pane.clicks.empty());
    // Items marked as not clickable stay silent.
    Click(1, L"install_bk");
    EXPECT_TRUE(pane.clicks.empty());
}

TEST_F(SkinKit, DialogItemsByNumberAndName) {
    // The backup list's element: groups 1 to 3 and named items inside them.
    CDialogEx other(IDD_TASK_PANE);
    // A second dialog from the same template, with no skin of its own yet. It is skinned as a
    // different element, so the shared pane is not touched.
    ASSERT_TRUE(other.Create(IDD_TASK_PANE));
    ASSERT_EQ(1, dsSkinWindow(other.m_hWnd, DS_KIND_DIALOG, L"gsvlistdialog", 0));
    EXPECT_EQ(0, dsSkinWindow(other.m_hWnd, DS_KIND_DIALOG, L"gsvlistdialog", 0)) << "skinned once";

    EXPECT_EQ(1, dsGetDrawItemVisible(other.m_hWnd, 1));
    EXPECT_EQ(0, dsGetDrawItemVisible(other.m_hWnd, 2));
    // The two numbers form a range that includes both ends: groups 1 to 3 are hidden together,
    // then group 3 alone is shown.
    dsSetDrawItemVisible(other.m_hWnd, 1, 3, 0, 1);
    dsSetDrawItemVisible(other.m_hWnd, 3, 3, 1, 1);
    EXPECT_EQ(0, dsGetDrawItemVisible(other.m_hWnd, 1));
    EXPECT_EQ(0, dsGetDrawItemVisible(other.m_hWnd, 2));
    EXPECT_EQ(1, dsGetDrawItemVisible(other.m_hWnd, 3));
    // An unknown number gives -1, distinct from the 0 of a hidden item.
    EXPECT_EQ(-1, dsGetDrawItemVisible(other.m_hWnd, 9));

    dsSetDrawItemValue(other.m_hWnd, L"result", L"备份存档成功！", 1);
    wchar_t text[64];
    // The result is the length in characters without the terminator, and the text set above has 7.
    ASSERT_EQ(7, dsGetDrawItemValue(other.m_hWnd, L"result", text, 64));
    EXPECT_EQ(std::wstring(L"备份存档成功！"), text);
    EXPECT_EQ(-1, dsGetDrawItemValue(other.m_hWnd, L"nosuchitem", text, 64));

    // The dialog's shape is set for the shadow.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one, and returns
    // ERROR if the window has no region. The copy belongs to the test, which deletes it.
    EXPECT_NE(ERROR, GetWindowRgn(other.m_hWnd, region));
    DeleteObject(region);
    other.DestroyWindow();
}

// Every element and row item the program's dialogs name is in the package,
// with the kind the dialogs skin it as.
TEST(SkinPackage, HoldsEveryElementTheProgramNames) {
    dskin::SkinModel model;
    std::string error;
    // The description is parsed directly into a model, so this test needs neither a window nor the
    // fixture's loaded skin.
    ASSERT_TRUE(dskin::ParseSkin(ReadFileBytes(BesideTest(L"skin\\skin.xml")), model, error)) << error;
    const std::map<std::wstring, std::vector<std::wstring>> byTag = {
        {L"dialog",
         {L"maindialog", L"homedialog", L"listdialog", L"removedialog", L"setdialog", L"aboutdialog",
          L"logindialog", L"qadialog", L"connectdialog", L"uninstalldialog", L"gsdialog", L"gsuninstalldialog",
          L"updatedialog", L"backupdialog", L"gsvlistdialog", L"gsvlistnetdialog"}},
        {L"button",
         {L"btn_web_back", L"btn_web_forward", L"btn_web_refresh", L"btn_web_tohome", L"btn_search", L"btn_login",
          L"btn_unlogin", L"btn_username", L"btn_set", L"btn_min", L"btn_close", L"btn_task", L"btn_task_down",
          L"btn_uninstall_all", L"btn_uninstall_refresh", L"btn_uninstall_sort", L"btn_home_sp", L"btn_home_xz",
          L"btn_home_google", L"btn_home_root", L"home_bf", L"home_hy", L"btn_start", L"btn_pause", L"btn_remove",
          L"btn_openpath", L"notask", L"btn_set_ok", L"btn_set_cancel", L"btn_set_close", L"btn_set_path",
          L"btn_set_reset", L"btn_http", L"btn_ok", L"btn_about_close", L"btn_connect_close", L"btn_gs_install",
          L"btn_gs_cancel", L"btn_gs_reinstall", L"btn_gs_ok", L"btn_gs_uninstall", L"btn_gs_reuninstall",
          L"btn_update_update", L"btn_update_cancel", L"btn_backup_loc", L"btn_backup_net", L"btn_gsvlist_backup",
          L"btn_gsvlist_finish", L"btn_gsvlist_path", L"btn_gsvlistnet_share"}},
        {L"check", {L"btn_check_uninstall", L"btn_check_all", L"btn_set_check"}},
        {L"radio",
         {L"btn_web_home", L"btn_web_game", L"btn_web_tool", L"btn_mygame", L"btn_radio_store", L"btn_isgsv",
          L"btn_islocgsv", L"btn_list_download", L"btn_list_finish", L"btn_set_radio"}},
        {L"picture", {L"uninstall_noPhone"}},
        {L"edit", {L"edit_search", L"path_edit", L"edit_gsv"}},
        {L"progress", {L"progress"}},
        {L"animation", {L"refresh_gif", L"connect_gif", L"update_gif"}},
        {L"list",
         {L"list_uninstall", L"list_gsvlist", L"list_gsvnet", L"list_download", L"list_finish", L"list_gsv",
          L"list_gsvfornet"}},
    };
    for (const auto& tag : byTag)
        for (const std::wstring& name : tag.second) {
            const dskin::Element* el = model.Find(name);
            // Fatal, because the element is dereferenced next. The loops further down rely on it
            // as well: they use the result of Find without a check, so each list or dialog they
            // name must also appear in byTag.
            ASSERT_NE(nullptr, el) << Utf8(name);
            EXPECT_EQ(tag.first, el->tag) << Utf8(name);
        }

    // FindItem gives an index, so 0 is a valid find and only a negative result means that the item
    // is missing.
    const std::map<std::wstring, std::vector<std::wstring>> rowItems = {
        {L"list_download",
         {L"appico", L"fileName", L"cue", L"pos", L"normal", L"checked", L"start", L"pause", L"install", L"remove",
          L"install_bk", L"install_bk_do"}},
        {L"list_finish",
         {L"appico", L"fileName", L"type", L"size", L"time", L"normal_finish", L"checked_finish", L"start_finish",
          L"remove_finish"}},
        {L"list_uninstall",
         {L"package", L"appico", L"fileName", L"size", L"state", L"checked_uninstall", L"normal_uninstall",
          L"uninstall", L"uninstall_wait", L"uninstall_no", L"uninstall_do", L"uninstall_no_dis"}},
        {L"list_gsvlist", {L"appico", L"fileName", L"size", L"version", L"date", L"huanyuan", L"gsvloc_remove"}},
        {L"list_gsvnet", {L"appico", L"fileName", L"size", L"version", L"date", L"huanyuan_net"}},
        {L"list_gsv", {L"appico", L"fileName", L"normal_gsv", L"checked_gsv"}},
        {L"list_gsvfornet", {L"appico", L"fileName", L"backup_net"}},
    };
    for (const auto& list : rowItems)
        for (const std::wstring& item : list.second)
            EXPECT_GE(dskin::FindItem(model.Find(list.first)->items, item), 0) << Utf8(list.first + L"." + item);

    // Named and numbered items of dialogs.
    const std::vector<std::pair<std::wstring, std::vector<std::wstring>>> dialogItems = {
        {L"maindialog", {L"connect", L"username"}},
        {L"homedialog",
         {L"m_brand_no", L"m_brand", L"m_cpu", L"m_gpu", L"m_memory", L"m_resolution", L"m_sysversion", L"m_google",
          L"m_root", L"m_phone_size", L"m_sdcard_size", L"m_sdcard_size2", L"m_phone_sd", L"m_phone_sd2"}},
        {L"aboutdialog", {L"m_1"}},
        {L"uninstalldialog", {L"m_1", L"m_2"}},
        {L"gsdialog", {L"state", L"result", L"cause", L"MinSize", L"MaxSize"}},
        {L"updatedialog", {L"cue"}},
        {L"gsvlistdialog", {L"count", L"state", L"img", L"result", L"error"}},
        {L"gsvlistnetdialog", {L"appico", L"appname", L"state", L"img", L"result", L"error"}},
    };
    for (const auto& d : dialogItems)
        for (const std::wstring& item : d.second)
            EXPECT_GE(dskin::FindItem(model.Find(d.first)->items, item), 0) << Utf8(d.first + L"." + item);
    const std::vector<std::pair<std::wstring, std::vector<int>>> numbered = {
        {L"maindialog", {1, 5, 11, 12}},       {L"homedialog", {1, 2, 4}},
        {L"removedialog", {2}},                {L"uninstalldialog", {5, 6}},
        {L"gsvlistdialog", {1, 2, 3}},         {L"gsvlistnetdialog", {1, 2, 3, 4}},
        {L"gsdialog", {11, 12, 21, 22, 23, 24, 25, 31, 32, 33}},
    };
    for (const auto& d : numbered)
        for (int n : d.second) EXPECT_GE(dskin::FindItem(model.Find(d.first)->items, n), 0) << Utf8(d.first) << n;

    // Images named by rows and by the busy animation exist in the package.
    for (const wchar_t* image : {L"list_ico", L"backup_ok", L"backup_error", L"home_sdcard", L"home_sdcard2",
                                 L"install_do1", L"install_do4", L"noinstall_do1", L"noinstall_do4",
                                 L"uninstall_do1", L"uninstall_do4"})
        EXPECT_TRUE(FileExists(BesideTest(std::wstring(L"skin\\") + image + L".png"))) << Utf8(image);
}

// Each text breaks one rule: an unknown child element, a name used twice, a face that is not
// defined, a wrong root element and input that ends inside a tag. Model and error are reused, so a
// refusal must not depend on a fresh model.
TEST(SkinPackage, MalformedDescriptionIsRefused) {
    dskin::SkinModel model;
    std::string error;
    EXPECT_FALSE(dskin::ParseSkin("<skin><dialog name=\"a\"><circle/></dialog></skin>", model, error));
    EXPECT_FALSE(dskin::ParseSkin("<skin><button name=\"a\"/><button name=\"a\"/></skin>", model, error));
    EXPECT_FALSE(dskin::ParseSkin("<skin><button name=\"a\" face=\"nosuchface\"/></skin>", model, error));
    EXPECT_FALSE(dskin::ParseSkin("<notskin/>", model, error));
    EXPECT_FALSE(dskin::ParseSkin("<skin><dialog", model, error));
}

}  // namespace
