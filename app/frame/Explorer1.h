// The embedded WebBrowser control: a window hosted by the system's ActiveX
// container, with the few operations the program calls on it, and the
// event-table entries by which dialogs receive its events.
#pragma once

#include "Wnd.h"

#include <exdisp.h>

class CExplorer1 : public CWnd {
public:
    // CLSID_WebBrowser as the dialog templates name it.
    static const wchar_t* ClassIdText() { return L"{8856F961-340A-11D0-A96B-00C04FD705A2}"; }

    // The control's window (class "AtlAxWin"); className and windowName are
    // not used, the container creates the control from its class id.
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);

    void Navigate(LPCWSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData, VARIANT* Headers);
    void GoBack();
    void GoForward();
    void Refresh();
    CString GetLocationURL();
    BOOL GetRegisterAsDropTarget();
    void SetRegisterAsDropTarget(BOOL value);
};

// Arguments of browser events, by position in the event's declaration.
namespace browser_args {
IDispatch* Dispatch(DISPPARAMS* p, UINT i);
IDispatch** DispatchRef(DISPPARAMS* p, UINT i);
VARIANT* Variant(DISPPARAMS* p, UINT i);
VARIANT_BOOL* BoolRef(DISPPARAMS* p, UINT i);
VARIANT_BOOL Bool(DISPPARAMS* p, UINT i);
long Long(DISPPARAMS* p, UINT i);
BSTR String(DISPPARAMS* p, UINT i);
}  // namespace browser_args

// Event-table entries of DWebBrowserEvents2; T declares the handler.
namespace browser_events {

template <class T>
EventSinkEntry BeforeNavigate2(UINT id, void (T::*fn)(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                                      VARIANT_BOOL*)) {
    using namespace browser_args;
    return {id, &DIID_DWebBrowserEvents2, 250, [fn](CWnd& w, DISPPARAMS* p) {
                (static_cast<T&>(w).*fn)(Dispatch(p, 0), Variant(p, 1), Variant(p, 2), Variant(p, 3), Variant(p, 4),
                                         Variant(p, 5), BoolRef(p, 6));
            }};
}
template <class T>
EventSinkEntry NewWindow3(UINT id, void (T::*fn)(IDispatch**, VARIANT_BOOL*, DWORD, BSTR, BSTR)) {
    using namespace browser_args;
    return {id, &DIID_DWebBrowserEvents2, 273, [fn](CWnd& w, DISPPARAMS* p) {
                (static_cast<T&>(w).*fn)(DispatchRef(p, 0), BoolRef(p, 1), static_cast<DWORD>(Long(p, 2)),
                                         String(p, 3), String(p, 4));
            }};
}
template <class T>
EventSinkEntry CommandStateChange(UINT id, void (T::*fn)(long, VARIANT_BOOL)) {
    using namespace browser_args;
    return {id, &DIID_DWebBrowserEvents2, 105,
            [fn](CWnd& w, DISPPARAMS* p) { (static_cast<T&>(w).*fn)(Long(p, 0), Bool(p, 1)); }};
}
template <class T>
EventSinkEntry NavigateError(UINT id, void (T::*fn)(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*)) {
    using namespace browser_args;
    return {id, &DIID_DWebBrowserEvents2, 271, [fn](CWnd& w, DISPPARAMS* p) {
                (static_cast<T&>(w).*fn)(Dispatch(p, 0), Variant(p, 1), Variant(p, 2), Variant(p, 3), BoolRef(p, 4));
            }};
}
template <class T>
EventSinkEntry NavigateComplete2(UINT id, void (T::*fn)(IDispatch*, VARIANT*)) {
    using namespace browser_args;
    return {id, &DIID_DWebBrowserEvents2, 252,
            [fn](CWnd& w, DISPPARAMS* p) { (static_cast<T&>(w).*fn)(Dispatch(p, 0), Variant(p, 1)); }};
}

}  // namespace browser_events
