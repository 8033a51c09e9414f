/*
 * Drives list and progress controls by sending them window messages, and ties menu handles and
 * painting to the lifetime of objects. The list and progress methods pack their arguments into a
 * message and convert the reply, so rows, texts and positions stay in the control. A menu object
 * pairs its handle with an ownership flag: loading sets it, attaching and detaching clear it, and
 * the destructor acts on it. Submenu wrappers borrow handles that belong to the parent menu.
 */
#include "Controls.h"

// --- CListCtrl -------------------------------------------------------------------

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width) {
    // A negative width leaves LVCF_WIDTH out of the mask, so the control ignores cx: -1 passes
    // only format and text, while 80 passes the width as well.
    LVCOLUMNW col{};
    col.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0);
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<LPWSTR>(heading ? heading : L"");
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&col)));
}
BOOL CListCtrl::SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0)));
}
int CListCtrl::GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, column)); }

int CListCtrl::InsertItem(int row, LPCWSTR text) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // A row beyond the last one appends, so the index returned can differ from the one asked for.
    item.iItem = row;
    item.pszText = const_cast<LPWSTR>(text ? text : L"");
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}
BOOL CListCtrl::DeleteItem(int row) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, row)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

BOOL CListCtrl::SetItemData(int row, DWORD_PTR data) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}
DWORD_PTR CListCtrl::GetItemData(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // 0 stands both for a failed query and for a stored 0, so callers cannot tell them apart.
    return SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
BOOL CListCtrl::SetItemText(int row, int column, LPCWSTR text) {
    LVITEMW item{};
    // Column 0 is the row's own label; higher numbers are its subitems.
    item.iSubItem = column;
    item.pszText = const_cast<LPWSTR>(text ? text : L"");
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
}
CString CListCtrl::GetItemText(int row, int column) const {
    wchar_t buffer[1024] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    // The limit includes the terminator, so longer text is cut to 1023 characters.
    item.cchTextMax = 1024;
    SendMessage(LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return CString(buffer);
}

// --- CProgressCtrl -----------------------------------------------------------------

void CProgressCtrl::SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
// The control replies with the previous position, not the new one.
int CProgressCtrl::SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, pos)); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }

// --- CMenu ---------------------------------------------------------------------------

CMenu::~CMenu() {
    if (m_owned) DestroyMenu();
}

BOOL CMenu::LoadMenu(UINT id) {
    HMENU menu = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
    if (!menu || !Attach(menu)) return FALSE;
    // Attach has just cleared the flag, so this must come after it; otherwise the destructor would
    // not destroy the loaded menu.
    m_owned = true;
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    // A second handle is refused while one is held, so the first is not overwritten; call Detach
    // or DestroyMenu before reusing the object.
    if (!menu || m_hMenu) return FALSE;
    m_hMenu = menu;
    m_owned = false;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_owned = false;
    // This deletes the submenu wrappers, so pointers obtained from GetSubMenu end here.
    m_subMenus.clear();
    return menu;
}

// Destroys the held menu even if it was only attached. Detaching first leaves the object empty
// whatever the system call returns.
BOOL CMenu::DestroyMenu() {
    HMENU menu = Detach();
    return menu && ::DestroyMenu(menu);
}

CMenu* CMenu::GetSubMenu(int position) const {
    HMENU sub = ::GetSubMenu(m_hMenu, position);
    if (!sub) return nullptr;
    // Reusing the wrapper for a known handle gives repeated calls the same pointer and keeps the
    // list from growing.
    for (auto& m : m_subMenus)
        if (m->m_hMenu == sub) return m.get();
    m_subMenus.emplace_back(new CMenu);
    // Attach leaves the wrapper unowned, so deleting it does not destroy a submenu that the parent
    // menu still contains.
    m_subMenus.back()->Attach(sub);
    return m_subMenus.back().get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCWSTR text) { return ::AppendMenuW(m_hMenu, flags, id, text); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner) {
    // With TPM_RETURNCMD in flags the result is the chosen command id, or 0 when nothing was
    // chosen, rather than plain success.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, nullptr);
}

int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }

// --- CPaintDC ----------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = BeginPaint(m_hWnd, &m_ps); }
CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }
BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
