// The class library's window: a C++ object bound to a window handle, whose
// messages go through a dispatch table per class (commands, notifications,
// timers, WM_COPYDATA, WM_DROPFILES, user messages) and, for hosted
// ActiveX controls, through an event table per class.
#pragma once

#include "CString.h"

#include <windows.h>
#include <ocidl.h>
#include <shellapi.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CWnd;
class CMenu;

// --- Dispatch tables ---------------------------------------------------------

using MsgHandler = std::function<LRESULT(CWnd&, WPARAM, LPARAM)>;

struct MsgMapEntry {
    UINT message;  // WM_COMMAND and WM_NOTIFY entries also match code and id
    UINT code;
    UINT firstId;
    UINT lastId;
    MsgHandler handler;
};

struct MessageMap {
    const MessageMap* base;
    std::vector<MsgMapEntry> entries;
};

// Entry builders; T is the class that declares the handler.
namespace msgmap {

template <class T>
MsgMapEntry OnCommand(UINT id, void (T::*fn)()) {
    return {WM_COMMAND, 0, id, id, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)();
                return 0;
            }};
}
template <class T>
MsgMapEntry OnCommandRange(UINT firstId, UINT lastId, void (T::*fn)(UINT)) {
    return {WM_COMMAND, 0, firstId, lastId, [fn](CWnd& w, WPARAM wp, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)(LOWORD(wp));
                return 0;
            }};
}
// A control notification carried by WM_COMMAND (EN_SETFOCUS, EN_KILLFOCUS ...).
template <class T>
MsgMapEntry OnControl(UINT code, UINT id, void (T::*fn)()) {
    return {WM_COMMAND, code, id, id, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)();
                return 0;
            }};
}
// A notification carried by WM_NOTIFY (LVN_INSERTITEM, LVN_DELETEITEM ...).
template <class T>
MsgMapEntry OnNotify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
    return {WM_NOTIFY, code, id, id, [fn](CWnd& w, WPARAM, LPARAM lp) -> LRESULT {
                LRESULT result = 0;
                (static_cast<T&>(w).*fn)(reinterpret_cast<NMHDR*>(lp), &result);
                return result;
            }};
}
// Any message, parameters as they come (user messages).
template <class T>
MsgMapEntry OnMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    return {message, 0, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM lp) { return (static_cast<T&>(w).*fn)(wp, lp); }};
}
// A message whose handler takes nothing (WM_PAINT, WM_DESTROY ...).
template <class T>
MsgMapEntry OnSimple(UINT message, void (T::*fn)()) {
    return {message, 0, 0, 0, [fn](CWnd& w, WPARAM, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)();
                return 0;
            }};
}
template <class T>
MsgMapEntry OnTimer(void (T::*fn)(UINT_PTR)) {
    return {WM_TIMER, 0, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)(wp);
                return 0;
            }};
}
template <class T>
MsgMapEntry OnCopyData(BOOL (T::*fn)(CWnd*, COPYDATASTRUCT*));
template <class T>
MsgMapEntry OnDropFiles(void (T::*fn)(HDROP)) {
    return {WM_DROPFILES, 0, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM) -> LRESULT {
                (static_cast<T&>(w).*fn)(reinterpret_cast<HDROP>(wp));
                return 0;
            }};
}
template <class T>
MsgMapEntry OnMove(void (T::*fn)(int, int)) {
    return {WM_MOVE, 0, 0, 0, [fn](CWnd& w, WPARAM, LPARAM lp) -> LRESULT {
                (static_cast<T&>(w).*fn)(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
                return 0;
            }};
}
template <class T>
MsgMapEntry OnSysCommand(void (T::*fn)(UINT, LPARAM)) {
    return {WM_SYSCOMMAND, 0, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
                (static_cast<T&>(w).*fn)(static_cast<UINT>(wp), lp);
                return 0;
            }};
}
template <class T>
MsgMapEntry OnQueryDragIcon(HCURSOR (T::*fn)()) {
    return {WM_QUERYDRAGICON, 0, 0, 0,
            [fn](CWnd& w, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>((static_cast<T&>(w).*fn)()); }};
}

}  // namespace msgmap

// --- Event tables of hosted ActiveX controls --------------------------------

// Handler of one event; the arguments are the event's DISPPARAMS, last first.
using EventHandler = std::function<void(CWnd&, DISPPARAMS*)>;

struct EventSinkEntry {
    UINT controlId;
    const IID* eventIid;  // the control's outgoing interface
    DISPID dispid;
    EventHandler handler;
};

struct EventSinkMap {
    const EventSinkMap* base;
    std::vector<EventSinkEntry> entries;
};

// Argument i (0 = the first in the event's declaration) of an event,
// reached through one level of VT_BYREF | VT_VARIANT.
VARIANT* EventArgument(DISPPARAMS* params, UINT i);

// --- Data exchange -------------------------------------------------------------

struct CDataExchange {
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds a member window object to the dialog's control with that id, once.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// --- The window ------------------------------------------------------------------

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;
    // Places in the Z order for SetWindowPos.
    static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The bound object, or a wrapper owned by the library (valid while the
    // window exists; null for a null handle).
    static CWnd* FromHandle(HWND hwnd);

    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Binds the object and routes the window's messages through it.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ScreenToClient(LPRECT rect) const;
    void ClientToScreen(LPRECT rect) const;
    // Centres the window over its owner, or over the work area of the
    // owner's screen when the owner is hidden or minimised (or there is
    // none), and keeps it inside that work area.
    void CenterWindow();
    void SetWindowText(LPCWSTR text);
    CString GetWindowText() const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    CWnd* SetFocus();
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    BOOL IsIconic() const;
    DWORD GetStyle() const;
    UINT GetDlgCtrlID() const;
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemText(int id, LPCWSTR text);
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    HICON SetIcon(HICON icon, BOOL big);
    CMenu* GetSystemMenu(BOOL revert) const;
    void DragAcceptFiles(BOOL accept = TRUE);
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // The IUnknown of the ActiveX control this window hosts (not referenced
    // for the caller), or null.
    IUnknown* GetControlUnknown() const;
    // One IDispatch::Invoke on the hosted control; arguments in declaration
    // order. result may be null.
    HRESULT InvokeHelper(DISPID dispid, WORD flags, VARIANT* result, std::vector<VARIANT> args) const;

    virtual BOOL PreTranslateMessage(MSG* msg);
    // Calls PreTranslateMessage of the bound windows from the message's
    // target up to stop; true when one of them took the message.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being dispatched.
    LRESULT Default();
    virtual void PostNcDestroy();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL save = TRUE);

    virtual const MessageMap* GetMessageMap() const;
    virtual const EventSinkMap* GetEventSinkMap() const;

    // Connects the event tables to the hosted controls; undone on WM_DESTROY.
    void ConnectEventSinks();
    void DisconnectEventSinks();

    static LRESULT CALLBACK StdWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnSuper;

private:
    explicit CWnd(HWND special);
    friend class EventSink;
    friend void DDX_Control(CDataExchange*, int, CWnd&);
    void FireEvent(UINT controlId, const IID& iid, DISPID dispid, DISPPARAMS* params);

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<CurrentMessage> m_current;
    std::vector<CWnd*> m_boundControls;
    mutable std::unique_ptr<CMenu> m_systemMenu;
    std::vector<IUnknown*> m_sinks;
};

namespace msgmap {
template <class T>
MsgMapEntry OnCopyData(BOOL (T::*fn)(CWnd*, COPYDATASTRUCT*)) {
    return {WM_COPYDATA, 0, 0, 0, [fn](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
                return (static_cast<T&>(w).*fn)(CWnd::FromHandle(reinterpret_cast<HWND>(wp)),
                                                 reinterpret_cast<COPYDATASTRUCT*>(lp));
            }};
}
}  // namespace msgmap

// --- The application ------------------------------------------------------------

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();

    // Returns FALSE to end the program without a message loop; ExitInstance
    // runs in every case.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HINSTANCE m_hInstance;
    LPWSTR m_lpCmdLine;
    int m_nCmdShow;
    CWnd* m_pMainWnd;

protected:
    int m_exitCode;

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPWSTR, int);
    int Run();
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Runs the one application object; the program's wWinMain calls it.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmdLine, int show);
// Makes windows of class "AtlAxWin" host ActiveX controls (system atl.dll).
BOOL AfxEnableControlContainer();
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);
