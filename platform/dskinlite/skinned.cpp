/*
 * Puts skinned painting and mouse handling over ordinary Win32 dialogs and controls by replacing
 * their window procedures. Dispatch finds the object for a window in Kit::windows and calls its
 * Proc; what a class does not handle goes to SkinnedWindow::Proc and from there to the old
 * procedure, which still keeps the control's real state. WM_PAINT leads through Paint to the
 * class's PaintContent, and controls first have their dialog painted beneath them. The Kit's
 * recursive lock guards the shared model and caches. An object must be in Kit::windows when
 * Install runs, or its messages fall through to DefWindowProcW.
 */
#include "skinned.h"

#include "dskinlite.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

namespace dskin {

using namespace Gdiplus;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Zero means no colour, so it gives way to the fallback.
Argb Pick(Argb preferred, Argb fallback) { return preferred ? preferred : fallback; }

// Painting at once sends WM_PAINT and waits for it. From another thread that could deadlock, since
// Paint takes the Kit's lock and the caller may be holding it.
bool OwnThread(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

// Call with the Kit's lock held. The map owns the object, which goes away when its window gets
// WM_NCDESTROY.
SkinnedWindow* FindSkinned(HWND hwnd) {
    auto& windows = TheKit().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

// Only creates the object; entering it in Kit::windows and calling Install and Setup are left to
// the caller. An unknown kind gives null. Code that casts by Kind() relies on this pairing of
// kinds and classes.
std::unique_ptr<SkinnedWindow> MakeSkinned(HWND hwnd, int kind, const Element& el) {
    switch (kind) {
        case DS_KIND_DIALOG: return std::unique_ptr<SkinnedWindow>(new SkinnedDialog(hwnd, kind, el));
        case DS_KIND_BUTTON:
        case DS_KIND_CHECK:
        case DS_KIND_RADIO: return std::unique_ptr<SkinnedWindow>(new SkinnedButton(hwnd, kind, el));
        case DS_KIND_PICTURE:
        case DS_KIND_ANIMATION: return std::unique_ptr<SkinnedWindow>(new SkinnedPicture(hwnd, kind, el));
        case DS_KIND_EDIT: return std::unique_ptr<SkinnedWindow>(new SkinnedEdit(hwnd, kind, el));
        case DS_KIND_LIST: return std::unique_ptr<SkinnedWindow>(new SkinnedList(hwnd, kind, el));
        case DS_KIND_PROGRESS: return std::unique_ptr<SkinnedWindow>(new SkinnedProgress(hwnd, kind, el));
    }
    return nullptr;
}

// --- Common -------------------------------------------------------------------------

void SkinnedWindow::Install() {
    // The call returns the procedure that was in place, which CallOld needs for everything the
    // skin does not handle.
    m_old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinnedWindow::Dispatch)));
}

LRESULT CALLBACK SkinnedWindow::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SkinnedWindow* self;
    {
        // Held for the lookup alone. The handlers run without it and take it themselves where they
        // touch shared data, so messages they send do not have to wait on this thread's lock.
        Lock lock(TheKit().lock);
        self = FindSkinned(hwnd);
    }
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message != WM_NCDESTROY) return self->Proc(message, wParam, lParam);
    // The window is going: later subclassers may still hold our procedure,
    // so the object goes but the table entry is what they reach.
    LRESULT result = self->CallOld(message, wParam, lParam);
    // Declared outside the locked block, so the object is destroyed after the lock has been
    // released.
    std::unique_ptr<SkinnedWindow> gone;
    {
        Lock lock(TheKit().lock);
        auto it = TheKit().windows.find(hwnd);
        if (it != TheKit().windows.end()) {
            gone = std::move(it->second);
            TheKit().windows.erase(it);
        }
    }
    return result;
}

LRESULT SkinnedWindow::CallOld(UINT message, WPARAM wParam, LPARAM lParam) {
    // The old procedure may be a conversion handle and not a plain address, so it has to be called
    // through CallWindowProcW.
    return CallWindowProcW(m_old, m_hwnd, message, wParam, lParam);
}

LRESULT SkinnedWindow::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Reports the background as erased. Paint covers the whole client area from a buffer, and
        // erasing first would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: Paint(); return 0;
    }
    return CallOld(message, wParam, lParam);
}

// Asking for now has an effect only on the window's own thread; elsewhere the window is
// invalidated and paints when its thread gets to it.
void SkinnedWindow::Redraw(bool now, bool children) {
    RedrawWindow(m_hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | (children ? RDW_ALLCHILDREN : 0) | (now && OwnThread(m_hwnd) ? RDW_UPDATENOW : 0));
}

void SkinnedWindow::Paint() {
    PAINTSTRUCT ps;
    // Needed even when the client area is empty: BeginPaint validates the update region, without
    // which WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT rc;
    GetClientRect(m_hwnd, &rc);
    const int w = rc.right, h = rc.bottom;
    if (w > 0 && h > 0) {
        // Everything is drawn off screen and copied in one step, so half-finished states do not
        // show.
        Bitmap buffer(w, h, PixelFormat32bppPARGB);
        {
            // The block ends the drawing and releases the lock before the buffer is copied to the
            // screen.
            Graphics g(&buffer);
            g.SetSmoothingMode(SmoothingModeAntiAlias);
            g.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
            g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
            g.SetPixelOffsetMode(PixelOffsetModeHalf);
            Lock lock(TheKit().lock);
            PaintContent(g, w, h);
        }
        Graphics screen(dc);
        screen.DrawImage(&buffer, 0, 0, w, h);
    }
    EndPaint(m_hwnd, &ps);
}

// Makes a control look transparent by drawing the parent's content into the control's own surface.
// It reads Kit::windows without locking, which works because Paint already holds the lock around
// PaintContent.
void SkinnedWindow::PaintParentBackground(Graphics& g) {
    HWND parent = GetParent(m_hwnd);
    SkinnedWindow* skinned = parent ? FindSkinned(parent) : nullptr;
    if (!skinned) {
        SolidBrush white(Color(255, 255, 255, 255));
        g.FillRectangle(&white, -1, -1, 10000, 10000);
        return;
    }
    RECT mine, outer;
    GetWindowRect(m_hwnd, &mine);
    // Two points make a RECT: this turns the control's screen rectangle into the parent's client
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&mine), 2);
    GetClientRect(parent, &outer);
    GraphicsState saved = g.Save();
    // For a control at 30,40 in the dialog the origin moves by -30,-40, so the dialog's pixel
    // 30,40 lands on the control's 0,0.
    g.TranslateTransform(static_cast<REAL>(-mine.left), static_cast<REAL>(-mine.top));
    skinned->PaintContent(g, outer.right, outer.bottom);
    // Puts the origin back, since the caller goes on drawing in the control's own coordinates.
    g.Restore(saved);
}

// --- Dialogs -------------------------------------------------------------------------

void SkinnedDialog::Setup() {
    // Starts again from the template, so values set earlier on the live items are lost when Setup
    // runs again.
    state = ItemsState::From(m_el.items);
    // Keeps the dialog's painting off its controls, which draw the dialog's background themselves.
    SetWindowLongPtrW(m_hwnd, GWL_STYLE, GetWindowLongPtrW(m_hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
    if (m_el.width > 0 && m_el.height > 0) {
        // The skin gives the size of the client area; AdjustWindowRectEx adds whatever frame the
        // current styles have. With either size 0 the window keeps its own.
        RECT r{0, 0, m_el.width, m_el.height};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
        SetWindowPos(m_hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UpdateRegion();
    Redraw(false, true);
}

void SkinnedDialog::UpdateRegion() {
    // Top-level dialogs get the shape the shadow is drawn around.
    if (GetWindowLongPtrW(m_hwnd, GWL_STYLE) & WS_CHILD) return;
    RECT r;
    GetWindowRect(m_hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // CreateRoundRectRgn comes out a pixel short at the right and bottom, hence the + 1. It takes
    // the corner ellipse's full width and height, so the radius is doubled.
    HRGN region = m_el.radius > 0 ? CreateRoundRectRgn(0, 0, w + 1, h + 1, m_el.radius * 2, m_el.radius * 2)
                                  : CreateRectRgn(0, 0, w, h);
    // Windows owns the region from here on, so it must not be deleted or used again.
    SetWindowRgn(m_hwnd, region, TRUE);
}

// Runs for the dialog's own paint and also for each control that shows the dialog beneath it, so
// it must depend only on the given size and the state, not on which window is being painted.
void SkinnedDialog::PaintContent(Graphics& g, int width, int height) {
    FillBox(g, RECT{0, 0, width, height}, Pick(m_el.bg, 0xFFFFFFFF), 0, 0, 0);
    DrawItems(g, m_el.items, state, 0, 0, width, height, -1);
    // Comes last to lie over the items. The arcs use the same radius as the window region, and the
    // - 1 keeps the line inside the client area.
    if (m_el.border) {
        Pen pen(ToColor(m_el.border), 1);
        GraphicsPath path;
        const REAL d = static_cast<REAL>(m_el.radius * 2);
        if (d > 0) {
            path.AddArc(0.0f, 0.0f, d, d, 180, 90);
            path.AddArc(width - 1 - d, 0.0f, d, d, 270, 90);
            path.AddArc(width - 1 - d, height - 1 - d, d, d, 0, 90);
            path.AddArc(0.0f, height - 1 - d, d, d, 90, 90);
            path.CloseFigure();
        } else {
            path.AddRectangle(RectF(0, 0, static_cast<REAL>(width - 1), static_cast<REAL>(height - 1)));
        }
        g.DrawPath(&pen, &path);
    }
}

LRESULT SkinnedDialog::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            // The old procedure goes first; the region is then cut anew, because one made for the
            // former size would clip a grown window.
            LRESULT r = CallOld(message, wParam, lParam);
            UpdateRegion();
            Redraw(false, true);
            return r;
        }
        case WM_NCHITTEST: {
            LRESULT r = CallOld(message, wParam, lParam);
            // Only a top-level dialog with a drag area goes further, and only for points the old
            // procedure placed in the client area.
            if (r != HTCLIENT || !m_el.hasDrag || (GetWindowLongPtrW(m_hwnd, GWL_STYLE) & WS_CHILD)) return r;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(m_hwnd, &pt);
            RECT rc, drag;
            GetClientRect(m_hwnd, &rc);
            // Resolved against the current client size, so an area given from the right or bottom
            // edge follows the window.
            drag = m_el.drag.Resolve(rc.right, rc.bottom);
            // Claiming to be the caption makes Windows move the dialog as if by its title bar.
            return PtInRect(&drag, pt) ? HTCAPTION : r;
        }
        // A read-only or disabled edit asks with the static message, so both are answered alike.
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            SkinnedWindow* child;
            {
                Lock lock(TheKit().lock);
                child = FindSkinned(reinterpret_cast<HWND>(lParam));
            }
            if (child && child->Kind() == DS_KIND_EDIT) {
                auto* edit = static_cast<SkinnedEdit*>(child);
                HDC dc = reinterpret_cast<HDC>(wParam);
                const Argb text = edit->El().textStyle.color;
                const Argb bg = Pick(edit->El().bg, 0xFFFFFFFF);
                // COLORREF has red in the low byte, so the channels are taken apart: 0xFF2D8CF0
                // becomes RGB(45, 140, 240). Alpha is dropped.
                SetTextColor(dc, RGB((text >> 16) & 255, (text >> 8) & 255, text & 255));
                SetBkColor(dc, RGB((bg >> 16) & 255, (bg >> 8) & 255, bg & 255));
                // The brush still belongs to the edit and lasts as long as it does.
                return reinterpret_cast<LRESULT>(edit->Background());
            }
            break;
        }
        case WM_NOTIFY: {
            // A skinned list's new row gets its draw items before the
            // dialog's own handlers hear of it.
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // This arrives while the list is still inside LVM_INSERTITEM. The list calls
            // RowInserted again afterwards, which then finds nothing to add.
            if (nm->hdr.code == LVN_INSERTITEM) {
                Lock lock(TheKit().lock);
                SkinnedWindow* child = FindSkinned(nm->hdr.hwndFrom);
                if (child && child->Kind() == DS_KIND_LIST) static_cast<SkinnedList*>(child)->RowInserted(nm->iItem);
            }
            break;
        }
    }
    return SkinnedWindow::Proc(message, wParam, lParam);
}

// --- Lists ---------------------------------------------------------------------------

void SkinnedList::Setup() {
    // Rows that were there before skinning get default items too, so that rows matches the list's
    // count from the start.
    const int count = static_cast<int>(CallOld(LVM_GETITEMCOUNT, 0, 0));
    rows.assign(count, ItemsState::From(m_el.items));
    LONG_PTR style = GetWindowLongPtrW(m_hwnd, GWL_STYLE);
    // Report view without a header gives plain full-width rows. The borders are taken off because
    // the skin does its own drawing.
    style = (style & ~(LVS_TYPEMASK | WS_BORDER)) | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL;
    SetWindowLongPtrW(m_hwnd, GWL_STYLE, style);
    SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    // The rows are as high as the small image list says.
    m_rowHeight = ImageList_Create(1, m_el.rowHeight, ILC_COLOR32, 1, 0);
    CallOld(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_rowHeight));
    // A changed frame style takes effect only once Windows recalculates the frame, which
    // SWP_FRAMECHANGED asks for.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    Redraw(false);
}

// Can be called twice for one insertion, from the dialog's LVN_INSERTITEM and after
// LVM_INSERTITEM. With 5 items in the list and 4 in rows the first call adds one; the second sees
// 5 and 5 and returns. A row of -1 means that the insertion failed.
void SkinnedList::RowInserted(int row) {
    const int count = static_cast<int>(CallOld(LVM_GETITEMCOUNT, 0, 0));
    if (static_cast<int>(rows.size()) >= count || row < 0) return;
    if (row > static_cast<int>(rows.size())) row = static_cast<int>(rows.size());
    rows.insert(rows.begin() + row, ItemsState::From(m_el.items));
}

// The list invalidates only the rows it changed; the text for an empty
// list lies beside them.
void SkinnedList::EmptyTextChanged() {
    const bool shown = rows.empty();
    // Only the change between empty and not empty counts: going from 0 rows to 1 redraws, from 1
    // to 2 does not.
    if (!m_el.hasText || shown == m_emptyTextShown) return;
    m_emptyTextShown = shown;
    Redraw(false);
}

// Takes the position and height from the list and the width from the first column, the only one
// the skin draws in. False means the row does not exist or the list gives no rectangle for it.
bool SkinnedList::RowBox(int row, RECT& box) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    // LVM_GETITEMRECT reads the wanted part of the item from the left member before it fills the
    // rectangle.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    if (!CallOld(LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r))) return false;
    const int width = static_cast<int>(CallOld(LVM_GETCOLUMNWIDTH, 0, 0));
    box = RECT{r.left, r.top, r.left + width, r.bottom};
    return true;
}

// RowBox runs the list's old procedure directly on the calling thread, so here it is asked only on
// the window's own. Otherwise, or when the row has no box, the whole client area is invalidated
// and now has no effect.
void SkinnedList::RedrawRow(int row, bool now) {
    RECT box;
    if (OwnThread(m_hwnd) && RowBox(row, box)) {
        InvalidateRect(m_hwnd, &box, FALSE);
        if (now) UpdateWindow(m_hwnd);
    } else {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

void SkinnedList::PaintContent(Graphics& g, int width, int height) {
    FillBox(g, RECT{0, 0, width, height}, Pick(m_el.bg, 0xFFFFFFFF), 0, 0, 0);
    const int top = static_cast<int>(CallOld(LVM_GETTOPINDEX, 0, 0));
    // Starts at the first row in view and stops at the first that begins below the client area, so
    // long lists cost no more than short ones.
    for (int row = top < 0 ? 0 : top; row < static_cast<int>(rows.size()); ++row) {
        RECT box;
        if (!RowBox(row, box)) break;
        if (box.top >= height) break;
        if (row == m_hoverRow && m_el.hover) FillBox(g, box, m_el.hover, 0, 0, 0);
        // The divider is the row's last pixel line: for a row from 80 to 120 it lies at 119.
        if (m_el.line) FillBox(g, RECT{box.left, box.bottom - 1, box.right, box.bottom}, m_el.line, 0, 0, 0);
        // Item boxes are resolved within the row's box, so one template serves rows at any
        // position.
        DrawItems(g, m_el.items, rows[row], box.left, box.top, box.right - box.left, box.bottom - box.top,
                  row == m_hoverRow ? m_hoverItem : -1);
    }
    if (rows.empty() && m_el.hasText) DrawTextIn(g, m_el.text, RECT{0, 0, width, height}, m_el.textStyle);
}

// True means the point lies in a row; item can still be -1 when nothing clickable is there. On
// false both are -1.
bool SkinnedList::HitItem(POINT pt, int& row, int& item) {
    LVHITTESTINFO hit{};
    hit.pt = pt;
    row = static_cast<int>(CallOld(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    item = -1;
    RECT box;
    if (row < 0 || !RowBox(row, box) || !PtInRect(&box, pt)) {
        // Past the first column the list reports no row.
        const int count = static_cast<int>(rows.size());
        row = -1;
        for (int r = static_cast<int>(CallOld(LVM_GETTOPINDEX, 0, 0)); r >= 0 && r < count; ++r) {
            // Rows lie in order from top to bottom, so once one starts below the point no later
            // row can contain it.
            if (!RowBox(r, box) || box.top > pt.y) break;
            if (PtInRect(&box, pt)) {
                row = r;
                break;
            }
        }
        if (row < 0) return false;
    }
    const ItemsState& state = rows[row];
    // Goes backwards, because the item painted last lies on top and should win.
    for (int i = static_cast<int>(m_el.items.size()) - 1; i >= 0; --i) {
        const DrawItem& d = m_el.items[i];
        // Groups and hidden, unnamed or unclickable items let the point through to what lies under
        // them.
        if (d.kind == ItemKind::Group || d.name.empty() || !d.clickable || !state.Shown(m_el.items, i)) continue;
        RECT r = d.box.Resolve(box.right - box.left, box.bottom - box.top);
        OffsetRect(&r, box.left, box.top);
        if (PtInRect(&r, pt)) {
            item = i;
            break;
        }
    }
    return true;
}

// Sorting happens inside the list, which knows nothing of rows. The item data and state of each
// row are noted first, and afterwards each position looks up the state that belongs to its item
// data. The caller must hold the lock.
void SkinnedList::SortRows(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Row items follow their rows, which the item data identifies.
    std::vector<std::pair<LPARAM, ItemsState>> before;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        CallOld(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        before.emplace_back(it.lParam, rows[i]);
    }
    result = CallOld(message, wParam, lParam);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        CallOld(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        for (auto& b : before)
            if (b.first == it.lParam) {
                rows[i] = b.second;
                // Inverting the key takes the entry out of the search, so two rows that both carry
                // 7 get one state each: after the first match the entry holds -8.
                b.first = ~b.first;  // used
                break;
            }
    }
}

LRESULT SkinnedList::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LVM_INSERTITEMW:
        case LVM_INSERTITEMA: {
            // The old procedure goes first; its result is the row's final index, which in a sorted
            // list can differ from the one asked for.
            LRESULT r = CallOld(message, wParam, lParam);
            Lock lock(TheKit().lock);
            RowInserted(static_cast<int>(r));
            EmptyTextChanged();
            return r;
        }
        case LVM_DELETEITEM: {
            LRESULT r = CallOld(message, wParam, lParam);
            Lock lock(TheKit().lock);
            const int count = static_cast<int>(CallOld(LVM_GETITEMCOUNT, 0, 0));
            // Drops the state only if the list did delete the item and rows is still the longer
            // one.
            if (r && static_cast<int>(rows.size()) > count && static_cast<int>(wParam) < static_cast<int>(rows.size()))
                rows.erase(rows.begin() + wParam);
            // Rows after the deleted one have moved up, so remembered indexes could point at the
            // wrong row.
            m_hoverRow = m_pressRow = -1;
            EmptyTextChanged();
            return r;
        }
        case LVM_DELETEALLITEMS: {
            LRESULT r = CallOld(message, wParam, lParam);
            Lock lock(TheKit().lock);
            // Sized by what the list reports, so rows stays in step even if some items remain.
            rows.resize(static_cast<size_t>(CallOld(LVM_GETITEMCOUNT, 0, 0)));
            m_hoverRow = m_pressRow = -1;
            EmptyTextChanged();
            return r;
        }
        case LVM_SORTITEMS:
        case LVM_SORTITEMSEX: {
            LRESULT r = 0;
            // Held across the whole sort, including the caller's compare function. The lock is
            // recursive, so that function may call into the Kit on this thread.
            Lock lock(TheKit().lock);
            SortRows(message, wParam, lParam, r);
            Redraw(false);
            return r;
        }
        case LVM_SETCOLUMNWIDTH: {
            // RowBox takes its width from this column, so a new width moves items in all rows.
            LRESULT r = CallOld(message, wParam, lParam);
            Redraw(false);
            return r;
        }
        case WM_MOUSEMOVE: {
            int row, item;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            {
                Lock lock(TheKit().lock);
                if (!HitItem(pt, row, item)) row = item = -1;
            }
            // Moving within the same item changes nothing and costs no repaint.
            if (row != m_hoverRow || item != m_hoverItem) {
                m_hoverRow = row;
                m_hoverItem = item;
                // WM_MOUSELEAVE comes once per request, so it is asked for again here; without it
                // the last row would stay highlighted.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hwnd, 0};
                TrackMouseEvent(&track);
                Redraw(false);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            m_hoverRow = m_hoverItem = -1;
            Redraw(false);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The list's own click handling (selection, drag detection) is
            // not wanted: rows are drawn and answered here.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            Lock lock(TheKit().lock);
            // Remembers where the press began. Only a release on the same row and item counts as a
            // click.
            if (!HitItem(pt, m_pressRow, m_pressItem)) m_pressRow = m_pressItem = -1;
            // The list's own handler would have taken the focus, but it is not called.
            SetFocus(m_hwnd);
            return 0;
        }
        case WM_LBUTTONUP: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int row = -1, item = -1;
            std::wstring name;
            {
                Lock lock(TheKit().lock);
                if (HitItem(pt, row, item) && item >= 0 && row == m_pressRow && item == m_pressItem)
                    name = m_el.items[item].name;
                m_pressRow = m_pressItem = -1;
            }
            // Sent after the lock is released, with a copy of the name, so the parent may change
            // or delete rows while answering. The pointer is valid only during the call.
            if (!name.empty())
                SendMessageW(GetParent(m_hwnd), DS_ITEM_CLICK, static_cast<WPARAM>(row),
                             reinterpret_cast<LPARAM>(name.c_str()));
            return 0;
        }
        // Swallowed like the left button, so the list does not select rows by itself.
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            return 0;
        case WM_DESTROY: {
            LRESULT r = CallOld(message, wParam, lParam);
            if (m_rowHeight) ImageList_Destroy(m_rowHeight);
            m_rowHeight = nullptr;
            return r;
        }
    }
    return SkinnedWindow::Proc(message, wParam, lParam);
}

// --- Buttons -------------------------------------------------------------------------

void SkinnedButton::PaintContent(Graphics& g, int width, int height) {
    PaintParentBackground(g);
    // The old button procedure keeps the pushed and checked state, so it is asked at each paint
    // and not tracked here.
    const LRESULT s = CallOld(BM_GETSTATE, 0, 0);
    const bool checkable = m_kind == DS_KIND_CHECK || m_kind == DS_KIND_RADIO;
    int state = Face::Normal;
    if (!IsWindowEnabled(m_hwnd)) state = Face::Disabled;
    else if (s & BST_PUSHED) state = Face::Pressed;
    else if (checkable && (s & BST_CHECKED)) state = Face::Checked;
    else if (m_hover) state = Face::Hover;
    // A checked box or radio button keeps its checked look even while pushed; only disabled ranks
    // higher.
    if (checkable && (s & BST_CHECKED) && state != Face::Disabled) state = Face::Checked;
    const RECT all{0, 0, width, height};
    const Face* face = nullptr;
    if (!m_el.face.empty()) {
        face = &TheKit().model.faces.at(m_el.face);
        FillBox(g, all, face->fill[state], 0, face->border[state], face->radius);
    }
    if (!m_el.image.empty()) {
        int frame = state;
        // Strips may have fewer frames than states. With 3 frames, checked (4) uses pressed (2)
        // and disabled (3) uses normal; with 2 frames, checked ends at 0.
        if (frame >= m_el.frames) frame = state == Face::Checked ? Face::Pressed : Face::Normal;
        if (frame >= m_el.frames) frame = 0;
        DrawImageFrame(g, SkinImage(m_el.image), all, frame, m_el.frames);
    }
    wchar_t caption[256] = L"";
    // The window's own caption is used only if the skin gives no text, and is cut at 255
    // characters.
    if (!m_el.hasText) GetWindowTextW(m_hwnd, caption, 256);
    const std::wstring text = m_el.hasText ? m_el.text : caption;
    Argb color = face ? face->text[state] : m_el.textStyle.color;
    // Buttons have no separate checked text colour without a face; the element's focus colour
    // serves for it.
    if (!face && state == Face::Checked && m_el.focus) color = m_el.focus;
    RECT textBox = all;
    if (!m_el.icon.empty()) {
        const int size = m_el.iconSize > 0 ? m_el.iconSize : height - 8;
        RECT icon;
        if (m_el.vertical) {
            // Centres icon and caption as one block. With height 60, icon 24 and text size 12, top
            // is (60 - 24 - 16) / 2 = 10, the icon ends at 34 and the text takes 36 to 54.
            const int top = (height - size - (text.empty() ? 0 : static_cast<int>(m_el.textStyle.size) + 4)) / 2;
            icon = RECT{(width - size) / 2, top, (width + size) / 2, top + size};
            textBox.top = icon.bottom + 2;
            textBox.bottom = textBox.top + static_cast<int>(m_el.textStyle.size) + 6;
        } else {
            // With a caption the icon sits 8 pixels from the left and the text is laid out in the
            // space after it; alone it is centred.
            const int left = text.empty() ? (width - size) / 2 : 8;
            icon = RECT{left, (height - size) / 2, left + size, (height + size) / 2};
            textBox.left = icon.right + 4;
        }
        DrawImageFrame(g, SkinImage(m_el.icon), icon, 0, 1);
    }
    DrawTextIn(g, text, textBox, m_el.textStyle, color);
}

LRESULT SkinnedButton::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            // The flag makes sure that leaving is tracked once per visit. The message still goes
            // on to the old procedure, which needs it while the button is pressed.
            if (!m_hover) {
                m_hover = true;
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hwnd, 0};
                TrackMouseEvent(&track);
                Redraw(false);
            }
            break;
        case WM_MOUSELEAVE:
            m_hover = false;
            Redraw(false);
            break;
        case BM_SETSTATE:
        case BM_SETCHECK:
        case BM_SETSTYLE:
        case BM_CLICK:
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_CAPTURECHANGED:
        case WM_UPDATEUISTATE: {
            // The button draws itself on these; our look goes over it.
            LRESULT r = CallOld(message, wParam, lParam);
            if (IsWindow(m_hwnd)) Redraw(true);
            return r;
        }
    }
    return SkinnedWindow::Proc(message, wParam, lParam);
}

// --- Pictures and animations --------------------------------------------------------

void SkinnedPicture::Setup() {
    // Setting timer 1 again replaces the running one, so a repeated Setup does not speed the
    // animation up. A single frame needs no timer.
    if (m_kind == DS_KIND_ANIMATION && m_el.frames > 1) SetTimer(m_hwnd, 1, static_cast<UINT>(m_el.interval), nullptr);
    Redraw(false);
}

// The timer is left running, so the first frame may show for less than a full interval.
void SkinnedPicture::Restart() {
    m_frame = 0;
    Redraw(false);
}

void SkinnedPicture::PaintContent(Graphics& g, int width, int height) {
    PaintParentBackground(g);
    DrawImageFrame(g, SkinImage(m_el.image), RECT{0, 0, width, height}, m_frame, m_el.frames);
    // The text box ends 8 pixels above the bottom, which lifts bottom-aligned text off the edge.
    if (m_el.hasText) DrawTextIn(g, m_el.text, RECT{0, 0, width, height - 8}, m_el.textStyle);
}

LRESULT SkinnedPicture::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == 1 && m_kind == DS_KIND_ANIMATION) {
        // Wraps from the last frame to 0; the check keeps a frame count of 0 from dividing by
        // zero.
        m_frame = (m_frame + 1) % (m_el.frames > 0 ? m_el.frames : 1);
        // A hidden animation goes on counting but causes no repaints.
        if (IsWindowVisible(m_hwnd)) Redraw(false);
        return 0;
    }
    // Passes the mouse to the window beneath, so a picture does not block the dialog's drag area.
    if (message == WM_NCHITTEST) return HTTRANSPARENT;
    return SkinnedWindow::Proc(message, wParam, lParam);
}

// --- Progress bars ------------------------------------------------------------------

void SkinnedProgress::PaintContent(Graphics& g, int width, int height) {
    PaintParentBackground(g);
    PBRANGE range{};
    CallOld(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const int pos = static_cast<int>(CallOld(PBM_GETPOS, 0, 0));
    const int span = range.iHigh - range.iLow;
    // Measured from the low end: position 100 in a range of 50 to 250 is 25 percent. An empty
    // range shows 0, and DrawProgressBar limits the rest.
    const int percent = span > 0 ? (pos - range.iLow) * 100 / span : 0;
    DrawProgressBar(g, RECT{0, 0, width, height}, percent, m_el.track, m_el.bar);
}

LRESULT SkinnedProgress::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case PBM_SETPOS:
        case PBM_DELTAPOS:
        case PBM_STEPIT:
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // The old procedure stores the new position or range first, since PaintContent reads
            // both back from it.
            LRESULT r = CallOld(message, wParam, lParam);
            Redraw(false);
            return r;
        }
    }
    return SkinnedWindow::Proc(message, wParam, lParam);
}

// --- Edits ------------------------------------------------------------------------------

SkinnedEdit::~SkinnedEdit() {
    if (m_brush) DeleteObject(m_brush);
}

// Made on first use and kept for the edit's lifetime. PaintFrame and the dialog's colour messages
// share it, so that the frame and the text area match; callers must not delete it.
HBRUSH SkinnedEdit::Background() {
    if (!m_brush) {
        const Argb bg = Pick(m_el.bg, 0xFFFFFFFF);
        m_brush = CreateSolidBrush(RGB((bg >> 16) & 255, (bg >> 8) & 255, bg & 255));
    }
    return m_brush;
}

void SkinnedEdit::Setup() {
    SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(EditFont(m_el.textStyle)), FALSE);
    SendMessageW(m_hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(6, 6));
    // Makes Windows send WM_NCCALCSIZE again, where Proc lays out the new client area.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Paints the strip between the window's edge and the client area, which the edit itself does not
// draw.
void SkinnedEdit::PaintFrame() {
    HDC dc = GetWindowDC(m_hwnd);
    RECT win, client;
    GetWindowRect(m_hwnd, &win);
    GetClientRect(m_hwnd, &client);
    // Both rectangles are brought to screen coordinates and then shifted so that the window's
    // corner is 0,0, the origin of a window DC.
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -win.left, -win.top);
    OffsetRect(&win, -win.left, -win.top);
    // Without this the fill below would wipe out the text.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &win, Background());
    const Argb border = GetFocus() == m_hwnd && m_el.focus ? m_el.focus : Pick(m_el.border, 0xFFC9D3DE);
    HBRUSH frame = CreateSolidBrush(RGB((border >> 16) & 255, (border >> 8) & 255, border & 255));
    FrameRect(dc, &win, frame);
    DeleteObject(frame);
    ReleaseDC(m_hwnd, dc);
}

LRESULT SkinnedEdit::Proc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCALCSIZE: {
            const LONG_PTR style = GetWindowLongPtrW(m_hwnd, GWL_STYLE);
            RECT* r = reinterpret_cast<RECT*>(lParam);  // rgrc[0] either way
            if (style & (WS_VSCROLL | WS_HSCROLL)) {
                // The old procedure reserves the room for the scroll bars; one more pixel on each
                // side is left for the frame.
                CallOld(message, wParam, lParam);
                InflateRect(r, -1, -1);
                return 0;
            }
            int pad = 4;
            if (!(style & ES_MULTILINE)) {
                // Centres a single line by shrinking the client area. Size 12 gives a line of 16,
                // so a window 32 high gets a pad of 8; the minimum of 2 leaves room for the frame.
                const int line = static_cast<int>(m_el.textStyle.size * 1.35f);
                pad = ((r->bottom - r->top) - line) / 2;
                if (pad < 2) pad = 2;
            }
            r->left += 1;
            r->right -= 1;
            r->top += pad;
            r->bottom -= pad;
            return 0;
        }
        case WM_NCPAINT:
            PaintFrame();
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            LRESULT r = CallOld(message, wParam, lParam);
            // The frame's colour depends on the focus, which PaintFrame reads itself.
            PaintFrame();
            return r;
        }
        // The edit paints its own text, so these must not reach SkinnedWindow::Proc, which would
        // draw over it. Its colours come from the dialog's WM_CTLCOLOREDIT answer.
        case WM_ERASEBKGND:
        case WM_PAINT:
            return CallOld(message, wParam, lParam);
    }
    return SkinnedWindow::Proc(message, wParam, lParam);
}

}  // namespace dskin
