// The drop shadow: its pixels from the parent's region, and its window
// following the parent.
#include "frame/WndShadow.h"
#include "frame/shadow_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shadow_pixels::Span;

struct Image {
    std::vector<uint32_t> px;
    int width;
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Image RenderRect(int w, int h, int size, int xOffset, COLORREF color = 0) {
    const std::vector<Span> rows(h, Span{0, w});
    const shadow_pixels::Settings s{size, 5, 70, xOffset, 0, color};
    return Image{shadow_pixels::Render(rows, w, s), w + 2 * size};
}

// alpha << 24 | colour premultiplied by alpha, for black.
uint32_t Black(unsigned alpha) { return alpha << 24; }

TEST(ShadowPixels, DialogSettingsSoftenTheEdgeByDistance) {
    // Size 5, darkness 70, sharpness 5: 10 pixels wider and higher, no
    // erosion, kernel alpha 70 * (1 - d / 6) truncated.
    const Image img = RenderRect(20, 10, 5, 0);
    ASSERT_EQ(30u * 20u, img.px.size());
    const struct {
        int x, y;
        unsigned alpha;
    } cases[] = {
        {5, 4, 58},   // one pixel above the parent's corner: d = 1
        {4, 4, 53},   // diagonal, d = 1.41
        {2, 7, 35},   // d = 3 from the left edge
        {0, 7, 11},   // d = 5, the kernel's rim
        {0, 0, 0},    // d = 7.07, outside the kernel
        {15, 0, 11},  // d = 5 above the top edge
        {29, 19, 0},  // far corner
        {25, 12, 58}, // one pixel right of the parent
    };
    for (const auto& c : cases) EXPECT_EQ(Black(c.alpha), img.At(c.x, c.y)) << c.x << "," << c.y;
    // Transparent under the parent.
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 25; ++x) ASSERT_EQ(0u, img.At(x, y)) << x << "," << y;
}

TEST(ShadowPixels, ColourIsPremultipliedByAlpha) {
    EXPECT_EQ(0x643219u, shadow_pixels::PremultiplyColor(RGB(200, 100, 50), 128));
    EXPECT_EQ(0u, shadow_pixels::PremultiplyColor(RGB(255, 255, 255), 0));
    const Image red = RenderRect(20, 10, 5, 0, RGB(255, 0, 0));
    EXPECT_EQ(58u << 24 | 58u << 16, red.At(5, 4));
}

TEST(ShadowPixels, TaskPaneShadowFallsLeftOfThePane) {
    // Size 0, offset -5: the pane's own size, eroded by 5 and softened by a
    // kernel of radius 5; all that is left shows on the left, outside the
    // pane once the window is shifted 5 pixels left.
    const Image img = RenderRect(40, 30, 0, -5);
    ASSERT_EQ(40u * 30u, img.px.size());
    EXPECT_EQ(Black(11), img.At(0, 15));
    EXPECT_EQ(Black(58), img.At(4, 15));
    EXPECT_EQ(Black(20), img.At(2, 2));
    EXPECT_EQ(0u, img.At(0, 0));
    for (int y = 0; y < 30; ++y)
        for (int x = 5; x < 40; ++x) ASSERT_EQ(0u, img.At(x, y)) << x << "," << y;
}

TEST(ShadowPixels, RowOutsideTheRegionGetsNoEdge) {
    // A parent of two bands with an empty row between them: the gap shows
    // the shadow, and the gap row stamps no edge of its own, so its left
    // rim is only what its neighbours' edges reach.
    std::vector<Span> rows(21, Span{0, 30});
    rows[10] = Span{30, 0};
    const shadow_pixels::Settings s{5, 5, 70, 0, 0, 0};
    const Image img{shadow_pixels::Render(rows, 30, s), 40};
    EXPECT_EQ(Black(58), img.At(20, 15));  // one pixel below the upper band's edge
    EXPECT_EQ(0u, img.At(20, 14));         // under the parent
    EXPECT_EQ(Black(33), img.At(2, 15));   // d = 3.16 from the neighbour rows' edge
    EXPECT_EQ(Black(35), img.At(2, 7));    // d = 3 from the row's own edge
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ShadowWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { CWndShadow::RegisterShadowClass(GetModuleHandleW(nullptr)); }
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QelShadowParent";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, L"QelShadowParent", L"", WS_POPUP, 100, 80, 200, 120, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowRgn(parent, CreateRoundRectRgn(0, 0, 201, 121, 8, 8), FALSE);
        shadow.AttachTo(parent);
        shadow.SetShadowColor(0);
        shadow.SetShadowOffset(0, 0);
        shadow.SetShadowSize(5);
        shadow.SetShadowDarkness(70);
    }
    void TearDown() override {
        if (IsWindow(parent)) DestroyWindow(parent);
    }
    RECT ShadowRect() {
        RECT r;
        GetWindowRect(shadow.GetShadowWindow(), &r);
        return r;
    }

    HWND parent = nullptr;
    CWndShadow shadow;
};

TEST_F(ShadowWindow, LayeredPopupOwnedByTheParentAndShownWithIt) {
    HWND s = shadow.GetShadowWindow();
    ASSERT_TRUE(IsWindow(s));
    wchar_t cls[64];
    GetClassNameW(s, cls, 64);
    EXPECT_STREQ(L"VemloShadowWnd", cls);
    EXPECT_EQ(WS_EX_LAYERED | WS_EX_TRANSPARENT,
              GetWindowLongPtrW(s, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT));
    EXPECT_EQ(parent, GetWindow(s, GW_OWNER));
    EXPECT_EQ(&shadow, g_mapShadows[parent]);
    EXPECT_FALSE(IsWindowVisible(s)) << "attached while the parent was hidden";

    ShowWindow(parent, SW_SHOWNA);
    SendMessageW(parent, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(s));
    const RECT r = ShadowRect();
    EXPECT_EQ(95, r.left);
    EXPECT_EQ(75, r.top);
    EXPECT_EQ(305, r.right);
    EXPECT_EQ(205, r.bottom);

    SetWindowPos(parent, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(295, ShadowRect().left);
    EXPECT_EQ(195, ShadowRect().top);

    ShowWindow(parent, SW_MINIMIZE);
    EXPECT_FALSE(IsWindowVisible(s));
    ShowWindow(parent, SW_RESTORE);
    EXPECT_TRUE(IsWindowVisible(s));
}

TEST_F(ShadowWindow, SettersRejectOutOfRangeValues) {
    EXPECT_FALSE(shadow.SetShadowSize(21));
    EXPECT_FALSE(shadow.SetShadowSize(-21));
    EXPECT_FALSE(shadow.SetShadowDarkness(256));
    EXPECT_FALSE(shadow.SetShadowOffset(0, 21));
    EXPECT_FALSE(shadow.SetShadowOffset(-21, 0));
    ShowWindow(parent, SW_SHOWNA);
    SendMessageW(parent, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(210, ShadowRect().right - ShadowRect().left) << "size kept at 5";
    EXPECT_TRUE(shadow.SetShadowSize(-20));
    EXPECT_TRUE(shadow.SetShadowOffset(20, -20));
    EXPECT_EQ(160, ShadowRect().right - ShadowRect().left);
}

TEST_F(ShadowWindow, DiesWithTheParent) {
    HWND s = shadow.GetShadowWindow();
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(s));
    EXPECT_EQ(0u, g_mapShadows.count(parent));
}

}  // namespace
