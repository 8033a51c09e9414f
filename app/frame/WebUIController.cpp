/*
 * Connects an event sink to a hosted browser through its connection point and turns
 * NavigateComplete2 events into SetUIHandler calls on the loaded document. From then on the
 * document asks this object about borders, scroll bars and context menus. Attach pairs each Advise
 * with a later Unadvise through m_cookie, and the destructor takes the same path with null.
 */
#include "frame/WebUIController.h"

#include <ocidl.h>

namespace {

// ICustomDoc, which the system's uuid library does not carry.
const IID kIID_ICustomDoc = {0x3050f3f0, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// The returned connection point carries a reference that the caller must release. Null means that
// the browser has no connection points or none for these events.
IConnectionPoint* BrowserEvents(IWebBrowser2* browser) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        return nullptr;
    IConnectionPoint* point = nullptr;
    container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
    container->Release();
    return point;
}

}  // namespace

// With both options on, GetHostInfo adds no flags.
CWebUIController::CWebUIController()
    : m_refs(0), m_browser(nullptr), m_cookie(0), m_bEnable3DBorder(TRUE), m_bEnableScrollBar(TRUE) {}

CWebUIController::~CWebUIController() { Attach(nullptr); }

HRESULT CWebUIController::Attach(IWebBrowser2* browser) {
    // The old connection is undone first, while m_cookie still belongs to it; the Advise below
    // overwrites the cookie.
    if (m_browser) {
        if (IConnectionPoint* point = BrowserEvents(m_browser)) {
            point->Unadvise(m_cookie);
            point->Release();
        }
        m_cookie = 0;
        m_browser->Release();
    }
    // The browser is held even when connecting fails below; the next Attach or the destructor
    // releases it.
    m_browser = browser;
    if (!browser) return S_OK;
    browser->AddRef();
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    IConnectionPoint* point = nullptr;
    hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
    container->Release();
    if (FAILED(hr)) return hr;
    hr = point->Advise(static_cast<DWebBrowserEvents2*>(this), &m_cookie);
    point->Release();
    return hr;
}

// Goes from the frame to its browser, then to the document and its ICustomDoc, and gives up
// quietly at whichever step fails. Subframes raise this event too, so the event's own frame is
// used, not m_browser.
void CWebUIController::OnNavigateComplete2(IDispatch* frame) {
    if (!frame) return;
    IWebBrowser2* browser = nullptr;
    if (FAILED(frame->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) || !browser) return;
    IDispatch* document = nullptr;
    if (SUCCEEDED(browser->get_Document(&document)) && document) {
        ICustomDoc* custom = nullptr;
        if (SUCCEEDED(document->QueryInterface(kIID_ICustomDoc, reinterpret_cast<void**>(&custom))) && custom) {
            custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
            custom->Release();
        }
        document->Release();
    }
    browser->Release();
}

// Two bases derive from IUnknown, and COM identity needs one fixed answer, so IUnknown is served
// from IDocHostUIHandler each time. IDispatch can only come from the event interface.
STDMETHODIMP CWebUIController::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == DIID_DWebBrowserEvents2 || riid == IID_IDispatch) {
        *object = static_cast<DWebBrowserEvents2*>(this);
    } else if (riid == IID_IDocHostUIHandler || riid == IID_IUnknown) {
        *object = static_cast<IDocHostUIHandler*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The count only tracks the browser's references; the hosting dialog owns
// the object.
STDMETHODIMP_(ULONG) CWebUIController::AddRef() { return static_cast<ULONG>(++m_refs); }
STDMETHODIMP_(ULONG) CWebUIController::Release() { return static_cast<ULONG>(--m_refs); }

// Event sources call a sink by dispatch id, so type information and name lookup are declined.
STDMETHODIMP CWebUIController::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

STDMETHODIMP CWebUIController::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                      UINT*) {
    if (!params) return E_INVALIDARG;
    if (dispid != 252) return S_OK;  // only NavigateComplete2
    // rgvarg holds the arguments in reverse: of the event's two, index 1 is the first, the frame,
    // and index 0 is the URL.
    if (params->cArgs > 1 && V_VT(&params->rgvarg[1]) == VT_DISPATCH) {
        OnNavigateComplete2(V_DISPATCH(&params->rgvarg[1]));
        return S_OK;
    }
    return E_INVALIDARG;
}

// S_OK tells the document that the host has dealt with the menu, which keeps the built-in one from
// appearing.
STDMETHODIMP CWebUIController::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

STDMETHODIMP CWebUIController::GetHostInfo(DOCHOSTUIINFO* info) {
    if (info) {
        // Flags are only added, so those already set in the structure stay in force.
        if (!m_bEnable3DBorder) info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
        if (!m_bEnableScrollBar) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
    }
    return S_OK;
}

// This callback and the ones below are declined, so the host supplies no toolbars, accelerators,
// drop target or external object of its own.
STDMETHODIMP CWebUIController::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                      IOleInPlaceUIWindow*) {
    return E_NOTIMPL;
}
STDMETHODIMP CWebUIController::HideUI() { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::UpdateUI() { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::OnDocWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::OnFrameWindowActivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::GetDropTarget(IDropTarget*, IDropTarget**) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::GetExternal(IDispatch**) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::TranslateUrl(DWORD, LPWSTR, LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP CWebUIController::FilterDataObject(IDataObject*, IDataObject**) { return E_NOTIMPL; }
