/*
 * Draws a dialog's shadow in a separate layered window and keeps it aligned by intercepting the
 * dialog's messages. RegisterShadowClass has to succeed first, since AttachTo does nothing until
 * UpdateLayeredWindow has been found. AttachTo then enters the object in g_mapShadows, where
 * ParentWindowProc finds it again by window handle. Redraw has RenderShadowBits fill a bitmap from
 * the dialog's region and hands it to the system. The map holds bare pointers, so the object must
 * live as long as the dialog's window.
 */
#include "frame/WndShadow.h"

#include "frame/shadow_pixels.h"

#include <vector>

std::map<HWND, CWndShadow*> g_mapShadows;

namespace {

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

// Null until registration succeeds, so it also serves as the flag that RegisterShadowClass and
// AttachTo test.
UpdateLayeredWindowFn g_updateLayeredWindow = nullptr;
HINSTANCE g_shadowInstance = reinterpret_cast<HINSTANCE>(INVALID_HANDLE_VALUE);
const wchar_t kShadowClass[] = L"VemloShadowWnd";

}  // namespace

CWndShadow::CWndShadow()
    : m_hWnd(reinterpret_cast<HWND>(INVALID_HANDLE_VALUE)),
      m_prevProc(nullptr),
      m_status(0),
      m_darkness(70),
      m_sharpness(5),
      m_size(5),
      m_xOffset(0),
      m_yOffset(0),
      m_lastParentSize(0),
      m_updatePending(0),
      m_color(RGB(0, 0, 0)) {}

// The shadow window dies with the parent's WM_DESTROY.
CWndShadow::~CWndShadow() {}

bool CWndShadow::RegisterShadowClass(HINSTANCE instance) {
    if (g_updateLayeredWindow) return false;
    HMODULE user32 = GetModuleHandleW(L"USER32.DLL");
    auto fn = user32 ? reinterpret_cast<UpdateLayeredWindowFn>(
                           reinterpret_cast<void*>(GetProcAddress(user32, "UpdateLayeredWindow")))
                     : nullptr;
    if (!fn) return false;
    g_updateLayeredWindow = fn;
    g_shadowInstance = instance;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kShadowClass;
    RegisterClassExW(&wc);
    return true;
}

// While the shadow is not shown, or if AttachTo did nothing, the setters only store their values
// and no drawing is attempted.
void CWndShadow::AttachToDialog(HWND dialog) {
    AttachTo(dialog);
    SetShadowColor(RGB(0, 0, 0));
    SetShadowOffset(0, 0);
    SetShadowSize(5);
    SetShadowDarkness(70);
}

void CWndShadow::AttachTo(HWND parent) {
    // A second attach would chain the procedure to itself.
    if (!g_updateLayeredWindow || g_mapShadows.count(parent)) return;
    // Entered before the procedure is swapped below, because ParentWindowProc looks the object up
    // on every message.
    g_mapShadows[parent] = this;
    // An owned window lies above its owner in the z-order, which is why Render clears the pixels
    // that cover the dialog.
    m_hWnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, kShadowClass, nullptr, 0x80C80000, CW_USEDEFAULT, 0,
                             0, 0, parent, nullptr, g_shadowInstance, nullptr);
    // The starting status decides which message brings the shadow up later. A hidden parent gets
    // kEnabled alone and waits for WM_SHOWWINDOW; a maximized or minimized one also counts as
    // visible and waits for the WM_SIZE of its restore.
    const LONG_PTR style = GetWindowLongPtrW(parent, GWL_STYLE);
    if (!(style & WS_VISIBLE)) {
        m_status = kEnabled;
    } else if (style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        m_status = kEnabled | kParentVisible;
    } else {
        m_status = kEnabled | kShadowVisible | kParentVisible;
        ShowWindow(m_hWnd, SW_SHOWNA);
        Redraw(parent);
    }
    // Swapped last, when the map entry and the shadow window that the procedure works with exist.
    m_prevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWndShadow::ParentWindowProc)));
}

void CWndShadow::RedrawIfShown() {
    // A hidden shadow can wait: the messages that show it again also redraw it or set
    // m_updatePending. The shadow window's owner is the dialog, so its handle need not be stored.
    if (m_status & kShadowVisible) Redraw(GetWindow(m_hWnd, GW_OWNER));
}

bool CWndShadow::SetShadowSize(int size) {
    // A negative size makes the shadow smaller than the dialog: at -5, a dialog 300 wide gets an
    // image 290 wide.
    if (size < -20 || size > 20) return false;
    m_size = static_cast<signed char>(size);
    RedrawIfShown();
    return true;
}

bool CWndShadow::SetShadowDarkness(unsigned darkness) {
    if (darkness > 255) return false;
    m_darkness = static_cast<BYTE>(darkness);
    RedrawIfShown();
    return true;
}

bool CWndShadow::SetShadowOffset(int x, int y) {
    if (x < -20 || x > 20 || y < -20 || y > 20) return false;
    m_xOffset = static_cast<signed char>(x);
    m_yOffset = static_cast<signed char>(y);
    RedrawIfShown();
    return true;
}

bool CWndShadow::SetShadowColor(COLORREF color) {
    m_color = color;
    RedrawIfShown();
    return true;
}

LRESULT CALLBACK CWndShadow::ParentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWndShadow* self = g_mapShadows[hwnd];
    // Copied out first, so the call at the end depends neither on the map entry, which
    // WM_NCDESTROY erases, nor on the object.
    const WNDPROC prev = self->m_prevProc;
    switch (message) {
        case WM_MOVE:
            if (self->m_status & kShadowVisible) {
                RECT r;
                GetWindowRect(hwnd, &r);
                // Moving needs no new image. The origin is computed as in Redraw: with the dialog
                // at 100, offset 0 and size 5, the shadow starts at 95.
                SetWindowPos(self->m_hWnd, nullptr, r.left + self->m_xOffset - self->m_size,
                             r.top + self->m_yOffset - self->m_size, 0, 0,
                             SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
            }
            break;
        case WM_SIZE:
            if (self->m_status & kEnabled) {
                if (wParam == SIZE_MAXIMIZED || wParam == SIZE_MINIMIZED) {
                    ShowWindow(self->m_hWnd, SW_HIDE);
                    // kParentVisible stays set, so a later restore enters the branch below and
                    // shows the shadow again.
                    self->m_status &= ~kShadowVisible;
                } else if (self->m_status & kParentVisible) {
                    // Width and height are compared separately, so growth in either one sets the
                    // flag: going from 300x200 to 310x190 counts.
                    if (LOWORD(lParam) > LOWORD(self->m_lastParentSize) || HIWORD(lParam) > HIWORD(self->m_lastParentSize))
                        self->m_updatePending = 1;
                    else
                        self->Redraw(hwnd);
                    if (!(self->m_status & kShadowVisible)) {
                        ShowWindow(self->m_hWnd, SW_SHOWNA);
                        self->m_status |= kShadowVisible;
                    }
                }
                self->m_lastParentSize = lParam;
            }
            self->Redraw(hwnd);
            break;
        case WM_PAINT:
            if (self->m_updatePending) {
                self->Redraw(hwnd);
                // Cleared after one drawing, so ordinary repaints of the dialog do not rebuild the
                // image.
                self->m_updatePending = 0;
            }
            break;
        case WM_SHOWWINDOW:
            if (self->m_status & kEnabled) {
                if (!wParam) {
                    ShowWindow(self->m_hWnd, SW_HIDE);
                    self->m_status &= ~(kShadowVisible | kParentVisible);
                } else if (!(self->m_status & kParentVisible)) {
                    // A dialog attached while hidden has no shadow image yet; the flag makes its
                    // next WM_PAINT draw one.
                    self->m_updatePending = 1;
                    ShowWindow(self->m_hWnd, SW_SHOWNA);
                    self->m_status |= kShadowVisible | kParentVisible;
                }
            }
            break;
        // The dialogs also post this message to themselves at the end of OnInitDialog to get a
        // redraw.
        case WM_EXITSIZEMOVE:
            if (self->m_status & kShadowVisible) self->Redraw(hwnd);
            break;
        case WM_DESTROY:
            DestroyWindow(self->m_hWnd);
            break;
        case WM_NCDESTROY:
            // This is the last message a window gets. Windows may reuse the handle, and an entry
            // left behind would make AttachTo turn the new window away.
            g_mapShadows.erase(hwnd);
            break;
    }
    return CallWindowProcW(prev, hwnd, message, wParam, lParam);
}

// Builds the image from scratch and sets picture, position and size together. A 300x200 dialog
// with size 5 gets a 310x210 bitmap that starts 5 pixels up and left of it, before offsets.
void CWndShadow::Redraw(HWND parent) {
    RECT r;
    GetWindowRect(parent, &r);
    const int ws = r.right - r.left + 2 * m_size, hs = r.bottom - r.top + 2 * m_size;
    // At size -20 a dialog 40 pixels wide or less leaves nothing to draw, and the shadow window
    // keeps its last image.
    if (ws <= 0 || hs <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = ws;
    // A positive height makes the bitmap bottom-up, which the copy in RenderShadowBits relies on.
    info.bmiHeader.biHeight = hs;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(ws * hs * 4);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    // Zero is fully transparent, so an early return from RenderShadowBits shows nothing.
    ZeroMemory(bits, info.bmiHeader.biSizeImage);
    RenderShadowBits(static_cast<BYTE*>(bits), parent, r);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    POINT position{r.left + m_xOffset - m_size, r.top + m_yOffset - m_size};
    SIZE size{ws, hs};
    POINT source{0, 0};
    // The constant alpha of 255 leaves the pixels' own alpha in charge. AC_SRC_ALPHA expects
    // premultiplied colours, as Render produces them.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    MoveWindow(m_hWnd, position.x, position.y, ws, hs, FALSE);
    g_updateLayeredWindow(m_hWnd, nullptr, &position, &size, memory, &source, 0, &blend, ULW_ALPHA);
    // A bitmap still selected into a device context cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

void CWndShadow::RenderShadowBits(BYTE* pixels, HWND parent, const RECT& parentRect) {
    const int w = parentRect.right - parentRect.left, h = parentRect.bottom - parentRect.top;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Without a window region the rows all keep the empty span {w, 0}, and the image comes out
    // transparent.
    const bool hasRegion = GetWindowRgn(parent, region) != ERROR;
    std::vector<shadow_pixels::Span> spans(static_cast<size_t>(h > 0 ? h : 0), shadow_pixels::Span{w, 0});
    // Only the first and last pixel inside the region are looked for, so a hole within a row
    // counts as solid.
    for (int y = 0; hasRegion && y < h; ++y) {
        int left = 0;
        while (left < w && !PtInRegion(region, left, y)) ++left;
        if (left == w) continue;
        spans[y].left = left;
        // Searched only down to left + size: a row narrower than that keeps
        // an empty right side.
        for (int x = w - 1; x >= left + m_size; --x)
            if (PtInRegion(region, x, y)) {
                spans[y].right = x + 1;
                break;
            }
    }
    DeleteObject(region);
    const shadow_pixels::Settings settings{m_size, m_sharpness, m_darkness, m_xOffset, m_yOffset, m_color};
    const std::vector<uint32_t> image = shadow_pixels::Render(spans, w, settings);
    const int ws = w + 2 * m_size, hs = h + 2 * m_size;
    // Render returns an empty image when a dimension is not positive; the check also keeps the
    // copy within both buffers.
    if (image.size() != static_cast<size_t>(ws) * hs) return;
    // The DIB is stored bottom-up.
    for (int row = 0; row < hs; ++row)
        memcpy(pixels + static_cast<size_t>(hs - 1 - row) * ws * 4, &image[static_cast<size_t>(row) * ws], ws * 4);
}
