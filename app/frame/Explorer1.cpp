/*
 * Drives the hosted browser control by dispatch id: each operation packs its arguments into
 * VARIANTs and hands them to InvokeHelper. The browser_args functions go the other way and unpack
 * the arguments of incoming events. Those that return a typed value check the VARIANT's tag or
 * convert it first, so an unexpected type gives null, zero or false instead of a misread union.
 */
#include "frame/Explorer1.h"

namespace {

// The wrapper points at the caller's VARIANT and owns nothing, so it needs no VariantClear.
VARIANT ByRef(VARIANT* v) {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&arg) = v;
    return arg;
}

}  // namespace

// AtlAxWin reads the window text as the control to host, so the class id takes the title's place.
BOOL CExplorer1::Create(LPCWSTR, LPCWSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
    return CreateEx(0, L"AtlAxWin", ClassIdText(), style, rect, parent, id);
}

void CExplorer1::Navigate(LPCWSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                          VARIANT* Headers) {
    VARIANT url;
    VariantInit(&url);
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(URL);
    InvokeHelper(104, DISPATCH_METHOD, nullptr,
                 {url, ByRef(Flags), ByRef(TargetFrameName), ByRef(PostData), ByRef(Headers)});
    // Frees the string from SysAllocString; the ByRef arguments still belong to the caller.
    VariantClear(&url);
}

void CExplorer1::GoBack() { InvokeHelper(100, DISPATCH_METHOD, nullptr, {}); }
void CExplorer1::GoForward() { InvokeHelper(101, DISPATCH_METHOD, nullptr, {}); }
void CExplorer1::Refresh() { InvokeHelper(-550, DISPATCH_METHOD, nullptr, {}); }

CString CExplorer1::GetLocationURL() {
    VARIANT result;
    VariantInit(&result);
    InvokeHelper(211, DISPATCH_PROPERTYGET, &result, {});
    CString url;
    // CString copies the text, so it survives the VariantClear below.
    if (V_VT(&result) == VT_BSTR && V_BSTR(&result)) url = V_BSTR(&result);
    VariantClear(&result);
    return url;
}

BOOL CExplorer1::GetRegisterAsDropTarget() {
    VARIANT result;
    VariantInit(&result);
    InvokeHelper(553, DISPATCH_PROPERTYGET, &result, {});
    const BOOL value = V_VT(&result) == VT_BOOL && V_BOOL(&result) != VARIANT_FALSE;
    VariantClear(&result);
    return value;
}

void CExplorer1::SetRegisterAsDropTarget(BOOL value) {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BOOL;
    // Automation's true is -1, not 1, so the BOOL is mapped rather than assigned.
    V_BOOL(&arg) = value ? VARIANT_TRUE : VARIANT_FALSE;
    InvokeHelper(553, DISPATCH_PROPERTYPUT, nullptr, {arg});
}

namespace browser_args {

// The pointer is borrowed from the event: no reference is added for the caller.
IDispatch* Dispatch(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    if (!v) return nullptr;
    if (V_VT(v) == VT_DISPATCH) return V_DISPATCH(v);
    if (V_VT(v) == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(v)) return *V_DISPATCHREF(v);
    return nullptr;
}

IDispatch** DispatchRef(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    return v && V_VT(v) == (VT_DISPATCH | VT_BYREF) ? V_DISPATCHREF(v) : nullptr;
}

VARIANT* Variant(DISPPARAMS* p, UINT i) { return EventArgument(p, i); }

VARIANT_BOOL* BoolRef(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    return v && V_VT(v) == (VT_BOOL | VT_BYREF) ? V_BOOLREF(v) : nullptr;
}

VARIANT_BOOL Bool(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    return v && V_VT(v) == VT_BOOL ? V_BOOL(v) : VARIANT_FALSE;
}

long Long(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    if (!v) return 0;
    VARIANT n;
    VariantInit(&n);
    // Converts into a separate VARIANT, so the event's argument stays as it was; a value that
    // cannot become a long counts as 0.
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return 0;
    return V_I4(&n);
}

BSTR String(DISPPARAMS* p, UINT i) {
    VARIANT* v = EventArgument(p, i);
    return v && V_VT(v) == VT_BSTR ? V_BSTR(v) : nullptr;
}

}  // namespace browser_args
