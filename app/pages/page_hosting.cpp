/*
 * Drives the embedded browser controls of the dialogs and unpacks the arguments of their events.
 * HostPage ties a controller to a browser and starts it on a blank page, after which the two
 * navigation functions load addresses. UrlText and IsTopFrame serve the event handlers, which need
 * the address as plain text and must tell a page from a frame inside it.
 */
#include "pages/page_hosting.h"

void HostPage(CExplorer1& browser, CWebUIController& controller) {
    IUnknown* control = browser.GetControlUnknown();
    IWebBrowser2* web = nullptr;
    if (control && SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web))) && web) {
        controller.Set3DBorder(FALSE);
        controller.Attach(web);
        // QueryInterface added a reference for web, which is given back here after Attach has run.
        web->Release();
    }
    NavigateTo(browser, L"about:blank");
}

void NavigateTo(CExplorer1& browser, const std::wstring& url) {
    browser.Navigate(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

void NavigateMissing(CExplorer1& browser, BSTR url) {
    VARIANT missing[4];
    for (VARIANT& v : missing) {
        VariantInit(&v);
        // VT_ERROR with DISP_E_PARAMNOTFOUND is the COM convention for an optional argument that
        // was left out.
        V_VT(&v) = VT_ERROR;
        V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    }
    browser.Navigate(url ? url : L"", &missing[0], &missing[1], &missing[2], &missing[3]);
}

std::wstring UrlText(const VARIANT* url) {
    if (!url) return std::wstring();
    // The value may be wrapped in a by-reference VARIANT, so the call repeats on the inner one. A
    // type other than BSTR gives an empty text.
    if (V_VT(url) == (VT_BYREF | VT_VARIANT)) return UrlText(V_VARIANTREF(url));
    return V_VT(url) == VT_BSTR && V_BSTR(url) ? std::wstring(V_BSTR(url)) : std::wstring();
}

// COM identity: the two interfaces are one object when their IUnknowns are.
bool IsTopFrame(CExplorer1& browser, IDispatch* frame) {
    IUnknown* control = browser.GetControlUnknown();
    if (!control || !frame) return false;
    IUnknown* top = nullptr;
    IUnknown* raised = nullptr;
    control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&top));
    frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&raised));
    // If both queries failed, both pointers would be null and equal; the test on top keeps that
    // from counting as a match.
    const bool same = top && top == raised;
    if (top) top->Release();
    if (raised) raised->Release();
    return same;
}
