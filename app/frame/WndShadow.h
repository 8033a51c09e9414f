// The soft drop shadow of a dialog: a layered, click-through popup owned by
// the dialog, a little larger than it and transparent where it covers it,
// kept in step by subclassing the dialog's window procedure.
#pragma once

#include <windows.h>

#include <map>

class CWndShadow {
public:
    CWndShadow();
    virtual ~CWndShadow();

    // False when already done or when the system has no UpdateLayeredWindow.
    static bool RegisterShadowClass(HINSTANCE instance);
    void AttachTo(HWND parent);
    // AttachTo with the look every dialog of the program has: black, no
    // offset, size 5, darkness 70.
    void AttachToDialog(HWND dialog);

    bool SetShadowSize(int size);           // -20..20
    bool SetShadowDarkness(unsigned darkness);  // 0..255
    bool SetShadowOffset(int x, int y);     // -20..20 each
    bool SetShadowColor(COLORREF color);

    HWND GetShadowWindow() const { return m_hWnd; }

private:
    static LRESULT CALLBACK ParentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Redraw(HWND parent);
    void RenderShadowBits(BYTE* pixels, HWND parent, const RECT& parentRect);
    void RedrawIfShown();

    enum : BYTE { kEnabled = 1, kShadowVisible = 2, kParentVisible = 4 };

    HWND m_hWnd;
    WNDPROC m_prevProc;
    BYTE m_status;
    BYTE m_darkness;
    BYTE m_sharpness;
    signed char m_size;
    signed char m_xOffset;
    signed char m_yOffset;
    LPARAM m_lastParentSize;
    BYTE m_updatePending;
    COLORREF m_color;
};

// The shadow of each attached dialog, by the dialog's window.
extern std::map<HWND, CWndShadow*> g_mapShadows;
