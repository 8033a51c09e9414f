// Thin wrappers of the common controls, menus and the paint DC.
#pragma once

#include "Wnd.h"

#include <commctrl.h>

// Adds no fields to CWnd: columns, rows and texts live in the control window, which must exist
// before these methods are of use.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    // Index of the new row, or -1.
    int InsertItem(int row, LPCWSTR text);
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int row, DWORD_PTR data);
    DWORD_PTR GetItemData(int row) const;
    BOOL SetItemText(int row, int column, LPCWSTR text);
    CString GetItemText(int row, int column) const;
};

class CProgressCtrl : public CWnd {
public:
    // Both limits travel as 16-bit halves of one message parameter, hence the short type.
    void SetRange(short lower, short upper);
    int SetPos(int pos);
    int GetPos() const;
};

// Holds one menu handle and destroys it at the end only if it owns it. Copying is disabled because
// two owners would destroy the same menu twice.
class CMenu {
public:
    CMenu() : m_hMenu(nullptr), m_owned(false) {}
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu;
    HMENU GetSafeHmenu() const { return m_hMenu; }

    BOOL LoadMenu(UINT id);
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL DestroyMenu();
    // A wrapper owned by this menu (valid while it lives), or null.
    CMenu* GetSubMenu(int position) const;
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
    int GetMenuItemCount() const;

private:
    // True only after LoadMenu; a handle taken through Attach stays the caller's to destroy.
    bool m_owned;
    // Mutable because the const GetSubMenu fills it on demand. Storing pointers keeps wrappers at
    // fixed addresses when the vector grows.
    mutable std::vector<std::unique_ptr<CMenu>> m_subMenus;
};

// Create it as a local while handling WM_PAINT; painting ends when it goes out of scope.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC m_hDC;
    PAINTSTRUCT m_ps;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    // Kept so that the destructor can end painting without going back to the CWnd.
    HWND m_hWnd;
};
