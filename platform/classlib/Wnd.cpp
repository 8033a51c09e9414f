/*
 * Binds C++ objects to Win32 windows through a locked handle map and routes messages to per-class
 * tables. Once a window is subclassed, StdWndProc finds its object in the map, records the
 * message, and passes it through WindowProc and OnWndMsg to the first matching table entry, or
 * else to the previous window procedure. Events of hosted ActiveX controls take a parallel path:
 * an EventSink per control and interface calls FireEvent, which searches the event tables.
 * WM_NCDESTROY undoes the binding. The application part keeps one global CWinApp, which AfxWinMain
 * initialises, runs through the message loop and asks for the exit code.
 */
#include "Wnd.h"

#include "Controls.h"
#include "control_host.h"

#include <shellapi.h>

#include <algorithm>
#include <mutex>

namespace {

// Guards both maps below. It is not recursive, so code holding it must not call another function
// that takes it.
std::mutex g_mapLock;
// Objects bound by Attach, keyed by handle and not owned here. Message routing and
// PreTranslateMessage look only in this map, so a wrapper from FromHandle never receives messages.
std::map<HWND, CWnd*> g_permanent;
// Wrappers handed out by FromHandle for windows nobody bound; a wrapper only
// holds the handle, so one left over from a dead window is harmless.
std::map<HWND, std::unique_ptr<CWnd>> g_wrappers;

// The most recently constructed application object; null before one exists and after it is
// destroyed.
CWinApp* g_app = nullptr;

}  // namespace

// Receives the events of one hosted control and hands them to its window.
class EventSink : public IDispatch {
public:
    EventSink(CWnd* owner, UINT controlId, const IID& iid) : m_owner(owner), m_id(controlId), m_iid(iid) {}

    // Subscribes to the control's outgoing interface m_iid. On success m_point and m_cookie are
    // kept for Unadvise; on failure m_point ends up null, and the caller still owns its reference
    // to the sink.
    bool Advise(IUnknown* control) {
        IConnectionPointContainer* container = nullptr;
        if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
            return false;
        HRESULT hr = container->FindConnectionPoint(m_iid, &m_point);
        container->Release();
        if (FAILED(hr) || !m_point) return false;
        if (FAILED(m_point->Advise(this, &m_cookie))) {
            m_point->Release();
            m_point = nullptr;
            return false;
        }
        return true;
    }
    // Clears the owner first, so an event that still arrives while the connection is being cut, or
    // from a control that kept a reference, is dropped in Invoke instead of reaching a window that
    // is going away.
    void Unadvise() {
        m_owner = nullptr;
        if (m_point) {
            m_point->Unadvise(m_cookie);
            m_point->Release();
            m_point = nullptr;
        }
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // A connection point asks the sink for the event interface itself. Events are delivered
        // through IDispatch::Invoke, so the same IDispatch pointer answers for m_iid too.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Reports success even for events nobody handles; FireEvent does the selection by DISPID.
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (m_owner && params) m_owner->FireEvent(m_id, m_iid, dispid, params);
        return S_OK;
    }

private:
    virtual ~EventSink() = default;
    // Starts at 1 for the creator, which is ConnectEventSinks. That reference is given up in
    // DisconnectEventSinks, or at once when Advise fails.
    volatile LONG m_refs = 1;
    CWnd* m_owner;
    UINT m_id;
    IID m_iid;
    IConnectionPoint* m_point = nullptr;
    DWORD m_cookie = 0;
};

VARIANT* EventArgument(DISPPARAMS* params, UINT i) {
    if (!params || i >= params->cArgs) return nullptr;
    // DISPPARAMS stores arguments last first, so the index is mirrored: with cArgs = 3, argument 0
    // is rgvarg[2] and argument 2 is rgvarg[0].
    VARIANT* v = &params->rgvarg[params->cArgs - 1 - i];
    if (V_VT(v) == (VT_VARIANT | VT_BYREF)) return V_VARIANTREF(v);
    return v;
}

// Only attaches the object; the control's messages are not routed through it. An already bound
// object is left alone, so repeated UpdateData calls are harmless. The dialog remembers the
// control in m_boundControls so that StdWndProc can detach it when the dialog's window goes.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.m_hWnd) return;
    HWND child = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
    if (child && control.Attach(child)) pDX->m_pDlgWnd->m_boundControls.push_back(&control);
}

// --- CWnd -------------------------------------------------------------------------

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr) {}
// Holds a Z-order constant in place of a real handle and is entered in neither map.
CWnd::CWnd(HWND special) : m_hWnd(special), m_pfnSuper(nullptr) {}

// HWND_TOP is the null handle, so passing &wndTop to SetWindowPos has the same effect as passing a
// null pointer.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// Does not destroy the window. Sinks go first so that no event can call into a half-destroyed
// object, and the old window procedure is put back only if StdWndProc is still the installed one;
// otherwise somebody has subclassed on top and their hook must stay.
CWnd::~CWnd() {
    DisconnectEventSinks();
    if (m_hWnd) {
        // A window outliving its object must not reach it any more.
        if (m_pfnSuper && GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&StdWndProc))
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = g_permanent.find(hwnd);
    return it == g_permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    // This lookup takes and releases g_mapLock itself, so it has to finish before the lock is
    // taken below. A bound object wins even if a wrapper for the same handle was made earlier.
    if (CWnd* bound = FromHandlePermanent(hwnd)) return bound;
    std::lock_guard<std::mutex> lock(g_mapLock);
    std::unique_ptr<CWnd>& wrapper = g_wrappers[hwnd];
    if (!wrapper) {
        wrapper.reset(new CWnd);
        // Set directly rather than by Attach, which would lock again and register the wrapper as a
        // bound object.
        wrapper->m_hWnd = hwnd;
    }
    return wrapper.get();
}

// Fails for a null handle or when this object already has a window. If another object is bound to
// the same handle, this one takes its place in the map.
BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd) return FALSE;
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_permanent[hwnd] = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) {
        std::lock_guard<std::mutex> lock(g_mapLock);
        auto it = g_permanent.find(hwnd);
        // Erases the entry only if it is still this object's, because a later Attach of another
        // object to the same handle may have replaced it.
        if (it != g_permanent.end() && it->second == this) g_permanent.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

// Attaching comes first because StdWndProc finds the object through the map; a message arriving
// before the entry existed would get only the system's default handling. The previous procedure is
// kept in m_pfnSuper, and a non-null m_pfnSuper also marks the window as routed.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

// The new window is attached but not subclassed, so its messages bypass this object's tables until
// SubclassWindow is used on an unbound object. For a child window id is the control id; for others
// Windows reads the same parameter as a menu handle.
BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
    HWND hwnd = CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
    return hwnd && Attach(hwnd);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    HWND hwnd = m_hWnd;
    // Read before the call, because PostNcDestroy of a routed window may delete this object. With
    // routed true, the test after the call stops there and touches no member.
    const bool routed = m_pfnSuper != nullptr;
    BOOL ok = ::DestroyWindow(hwnd);
    // A routed window detaches itself on WM_NCDESTROY; a bound one here.
    if (!routed && m_hWnd == hwnd) Detach();
    return ok;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(const RECT& r, BOOL repaint) {
    ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
// A RECT is laid out as two POINTs, hence the count of 2; the null window stands for screen
// coordinates.
void CWnd::ScreenToClient(LPRECT rect) const { MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ClientToScreen(LPRECT rect) const { MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }

namespace {

// Where a span of size starts when centred on [from, to), kept inside
// [low, high) as far as it fits.
int CentredStart(int from, int to, int size, int low, int high) {
    // Example with size 400 and bounds 0 to 1920: centred on 1700 to 1900 it would start at 1600,
    // but 1920 - 400 = 1520 is the limit, so 1520 is returned. A size of 2000 gives a limit of
    // -80, and the outer max then returns 0, keeping the left or top edge visible.
    return std::max(low, std::min(from + (to - from - size) / 2, high - size));
}

}  // namespace

void CWnd::CenterWindow() {
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    // Without monitor data there is nothing to centre on, so the window stays where it is.
    if (!GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &screen)) return;
    RECT over = screen.rcWork;
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &over);
    RECT mine;
    ::GetWindowRect(m_hWnd, &mine);
    const RECT& area = screen.rcWork;
    const int x = CentredStart(over.left, over.right, mine.right - mine.left, area.left, area.right);
    const int y = CentredStart(over.top, over.bottom, mine.bottom - mine.top, area.top, area.bottom);
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CString CWnd::GetWindowText() const {
    CString text;
    // The length excludes the terminator while GetWindowTextW takes a size that includes it: a
    // title of 5 characters passes 6.
    const int n = GetWindowTextLengthW(m_hWnd);
    if (n > 0) {
        ::GetWindowTextW(m_hWnd, text.GetBuffer(n), n + 1);
        text.ReleaseBuffer();
    }
    return text;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
void CWnd::Invalidate(BOOL erase) { InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
UINT CWnd::GetDlgCtrlID() const { return static_cast<UINT>(::GetDlgCtrlID(m_hWnd)); }

// A missing control gives empty text and a length of 0, the same result as an empty control.
int CWnd::GetDlgItemText(int id, CString& text) const {
    HWND control = ::GetDlgItem(m_hWnd, id);
    text = control ? FromHandle(control)->GetWindowText() : CString();
    return text.GetLength();
}
void CWnd::SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

// One CMenu per window object is reused, so the returned pointer belongs to this window and a
// later call points it at the menu fetched then. With revert set, Windows restores the default
// menu and returns no handle, so the result is null.
CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    HMENU menu = ::GetSystemMenu(m_hWnd, revert);
    if (!menu) return nullptr;
    if (!m_systemMenu) m_systemMenu.reset(new CMenu);
    m_systemMenu->Detach();
    m_systemMenu->Attach(menu);
    return m_systemMenu.get();
}

void CWnd::DragAcceptFiles(BOOL accept) { ::DragAcceptFiles(m_hWnd, accept); }
int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) { return ::MessageBoxW(m_hWnd, text, caption, type); }

// The result is borrowed: callers must not release it, and must add a reference to keep it beyond
// the window.
IUnknown* CWnd::GetControlUnknown() const {
    IUnknown* unknown = classlib_host::ControlOf(m_hWnd);
    // The container keeps the control alive as long as the window.
    if (unknown) unknown->Release();
    return unknown;
}

HRESULT CWnd::InvokeHelper(DISPID dispid, WORD flags, VARIANT* result, std::vector<VARIANT> args) const {
    IUnknown* unknown = GetControlUnknown();
    if (!unknown) return E_NOINTERFACE;
    IDispatch* dispatch = nullptr;
    HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    // IDispatch::Invoke expects the last argument first, so (index, value) is sent as (value,
    // index). The VARIANTs are copied bit by bit and never cleared here; strings or objects they
    // hold remain the caller's to free.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(reversed.size());
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in
    // rgvarg, and the reversal has put the caller's last argument there, so the value has to be
    // last in args.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &named;
    }
    hr = dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
    dispatch->Release();
    return hr;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Goes from the innermost window outwards, so a control sees the message before its dialog. The
// stop window is still asked; with a null stop the walk ends at the first window that is not a
// child.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    HWND desktop = GetDesktopWindow();
    for (HWND h = msg->hwnd; h && h != desktop;) {
        if (CWnd* w = FromHandlePermanent(h))
            if (w->PreTranslateMessage(msg)) return TRUE;
        if (h == stop) break;
        // GetParent returns the owner for a popup window, so without this check the message of a
        // dialog would also be offered to its owner.
        if (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)
            h = ::GetParent(h);
        else
            break;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Searches the class's own table before those of its bases, and the first matching entry wins, so
// a derived entry hides a base entry for the same message. TRUE means handled even when the
// handler's result is 0, and default processing is then skipped.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (message == WM_COMMAND) return OnCommand(wParam, lParam);
    // Happens before the table search, so event connections are cut before a WM_DESTROY handler
    // runs and while the child controls still exist. The message then continues to the tables as
    // usual.
    if (message == WM_DESTROY) DisconnectEventSinks();
    const NMHDR* notify = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam) : nullptr;
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MsgMapEntry& e : map->entries) {
            if (e.message != message) continue;
            // WM_NOTIFY must also match the notification code and the sender's id range; other
            // messages match on the number alone.
            if (notify && (e.code != notify->code || notify->idFrom < e.firstId || notify->idFrom > e.lastId))
                continue;
            *result = e.handler(*this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // For wParam 0x030003E9 the code is 0x0300 and the id 0x03E9, which is 1001. Menu choices and
    // button clicks both arrive with code 0, so one entry serves a menu item and a button sharing
    // an id.
    const UINT code = HIWORD(wParam), id = LOWORD(wParam);
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MsgMapEntry& e : map->entries) {
            if (e.message != WM_COMMAND || e.code != code || id < e.firstId || id > e.lastId) continue;
            e.handler(*this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The saved procedure may be a special handle rather than a plain function address, so it has
    // to be called through CallWindowProcW.
    if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the original parameters of the innermost message being dispatched, whatever the
// handler did with its own copies. Outside a dispatch it returns 0.
LRESULT CWnd::Default() {
    if (m_current.empty()) return 0;
    // Copied, because default processing can send further messages to this window, and the push in
    // StdWndProc may then move the vector's storage.
    const CurrentMessage m = m_current.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

// Both directions run the same DoDataExchange; save is handed on in the CDataExchange. The result
// is TRUE in every case.
BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx{this, save};
    DoDataExchange(&dx);
    return TRUE;
}

const MessageMap* CWnd::GetMessageMap() const { return nullptr; }
const EventSinkMap* CWnd::GetEventSinkMap() const { return nullptr; }

// Needs the child controls to exist already. Entries are first reduced to distinct pairs of
// control and interface, since one sink delivers all events of its interface: three entries for
// different events of one control need one sink, and a sink per entry would fire each handler
// three times.
void CWnd::ConnectEventSinks() {
    std::vector<std::pair<UINT, const IID*>> wanted;
    for (const EventSinkMap* map = GetEventSinkMap(); map; map = map->base)
        for (const EventSinkEntry& e : map->entries) {
            bool known = false;
            for (auto& w : wanted) known = known || (w.first == e.controlId && *w.second == *e.eventIid);
            if (!known) wanted.emplace_back(e.controlId, e.eventIid);
        }
    for (auto& w : wanted) {
        IUnknown* control = classlib_host::ControlOf(::GetDlgItem(m_hWnd, static_cast<int>(w.first)));
        // An id without a hosted control is skipped, and the remaining ones are still connected.
        if (!control) continue;
        auto* sink = new EventSink(this, w.first, *w.second);
        if (sink->Advise(control))
            m_sinks.push_back(sink);
        else
            sink->Release();
        control->Release();
    }
}

// Runs on WM_DESTROY and again in the destructor; the second run finds the list empty. Unadvise
// ends the connection, then Release gives up the window's own reference.
void CWnd::DisconnectEventSinks() {
    for (IUnknown* s : m_sinks) {
        static_cast<EventSink*>(s)->Unadvise();
        s->Release();
    }
    m_sinks.clear();
}

// Calls the first entry that matches control, event and interface, derived table before base; an
// event without an entry is ignored.
void CWnd::FireEvent(UINT controlId, const IID& iid, DISPID dispid, DISPPARAMS* params) {
    for (const EventSinkMap* map = GetEventSinkMap(); map; map = map->base)
        for (const EventSinkEntry& e : map->entries)
            if (e.controlId == controlId && e.dispid == dispid && *e.eventIid == iid) {
                e.handler(*this, params);
                return;
            }
}

LRESULT CALLBACK CWnd::StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // Messages nest when a handler sends another one to the same window, so the current message is
    // a stack: each level pushes its own and pops it on return, leaving Default with the right
    // one.
    wnd->m_current.push_back({message, wParam, lParam});
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    wnd->m_current.pop_back();
    if (message == WM_NCDESTROY) {
        // Child windows are already destroyed when their parent gets WM_NCDESTROY, so the member
        // objects bound by DDX_Control let go of dead handles here.
        for (CWnd* control : wnd->m_boundControls) control->Detach();
        wnd->m_boundControls.clear();
        if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&StdWndProc))
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
        wnd->m_pfnSuper = nullptr;
        wnd->Detach();
        // Comes last because an override may delete the object; afterwards only the local result
        // is used.
        wnd->PostNcDestroy();
    }
    return result;
}

// --- Application -------------------------------------------------------------------

CWinApp::CWinApp()
    : m_hInstance(nullptr), m_lpCmdLine(nullptr), m_nCmdShow(SW_SHOWNORMAL), m_pMainWnd(nullptr), m_exitCode(0) {
    // AfxWinMain finds the program through this pointer, so the application object must be
    // constructed before it is called.
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_exitCode; }

// Without a live main window there is no loop, and m_exitCode is returned as it stands. Otherwise
// the loop ends at WM_QUIT, whose wParam becomes the exit code.
int CWinApp::Run() {
    if (!m_pMainWnd || !IsWindow(m_pMainWnd->m_hWnd)) return m_exitCode;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message taken by a bound window is neither translated nor dispatched, so a key handled
        // there produces no WM_CHAR.
        if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_exitCode = static_cast<int>(msg.wParam);
    return m_exitCode;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() {
    // Before AfxWinMain has stored the instance, the module handle of the running executable is
    // used.
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleW(nullptr);
}

// Returns -1 if no application object exists. ExitInstance supplies the process result whether or
// not the loop ran.
int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmdLine, int show) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = cmdLine;
    app->m_nCmdShow = show;
    if (app->InitInstance()) app->Run();
    return app->ExitInstance();
}

// OleInitialize works per thread, so this belongs on the thread that creates the control windows,
// before it creates them.
BOOL AfxEnableControlContainer() {
    OleInitialize(nullptr);
    return classlib_host::Init();
}

int AfxMessageBox(LPCWSTR text, UINT type) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    // The caption is the executable's name without folder and extension: C:\Tools\Demo.exe becomes
    // Demo.exe, the dot is at 4, and Demo remains. A name without a dot, or with its only dot in
    // front, is kept whole.
    CString caption(name ? name + 1 : path);
    const int dot = caption.ReverseFind(L'.');
    if (dot > 0) caption = caption.Left(dot);
    CWnd* main = AfxGetMainWnd();
    return ::MessageBoxW(main ? main->m_hWnd : nullptr, text, caption, type);
}
