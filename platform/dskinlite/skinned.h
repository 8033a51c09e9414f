// Windows the kit draws: each skinned window is subclassed by one object of
// its kind, kept in the kit's window table until the window is destroyed.
#pragma once

#include "kit.h"

#include <commctrl.h>

namespace dskin {

class SkinnedWindow {
public:
    SkinnedWindow(HWND hwnd, int kind, const Element& element) : m_hwnd(hwnd), m_kind(kind), m_el(element) {}
    virtual ~SkinnedWindow() = default;

    HWND Hwnd() const { return m_hwnd; }
    int Kind() const { return m_kind; }
    const Element& El() const { return m_el; }

    // Routes the window's messages through this object.
    void Install();
    virtual void Setup() {}
    // Draws the client area (also behind the children of a dialog).
    virtual void PaintContent(Gdiplus::Graphics& g, int width, int height) {}
    // Repaints now on the window's own thread, later on any other.
    void Redraw(bool now, bool children = false);

    static LRESULT CALLBACK Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallOld(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    // The skinned parent's content behind this window.
    void PaintParentBackground(Gdiplus::Graphics& g);

    HWND m_hwnd;
    int m_kind;
    const Element& m_el;
    WNDPROC m_old = nullptr;
};

class SkinnedDialog : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    ItemsState state;
    void Setup() override;
    void PaintContent(Gdiplus::Graphics& g, int width, int height) override;

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateRegion();
};

class SkinnedList : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    std::vector<ItemsState> rows;
    void Setup() override;
    void PaintContent(Gdiplus::Graphics& g, int width, int height) override;
    void RowInserted(int row);
    // The row's box in client coordinates; false for a row that does not exist.
    bool RowBox(int row, RECT& box);
    void RedrawRow(int row, bool now);

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Row and template index of the clickable item under a client point.
    bool HitItem(POINT pt, int& row, int& item);
    void SortRows(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void EmptyTextChanged();
    bool m_emptyTextShown = true;
    int m_hoverRow = -1, m_hoverItem = -1;
    int m_pressRow = -1, m_pressItem = -1;
    HIMAGELIST m_rowHeight = nullptr;
};

class SkinnedButton : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    void PaintContent(Gdiplus::Graphics& g, int width, int height) override;

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_hover = false;
};

// Pictures and animations: an image strip, advanced by a timer when it has
// more than one frame and the window is an animation.
class SkinnedPicture : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    void Setup() override;
    void PaintContent(Gdiplus::Graphics& g, int width, int height) override;
    void Restart();

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_frame = 0;
};

class SkinnedProgress : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    void PaintContent(Gdiplus::Graphics& g, int width, int height) override;

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class SkinnedEdit : public SkinnedWindow {
public:
    using SkinnedWindow::SkinnedWindow;
    ~SkinnedEdit() override;
    void Setup() override;
    HBRUSH Background();

protected:
    LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PaintFrame();
    HBRUSH m_brush = nullptr;
};

// The kit's object of a window, or null; call with the kit's lock held.
SkinnedWindow* FindSkinned(HWND hwnd);
std::unique_ptr<SkinnedWindow> MakeSkinned(HWND hwnd, int kind, const Element& element);

}  // namespace dskin
