// One per hosted browser: listens to the browser's events and, whenever a
// document has loaded, becomes that document's UI handler, so pages show
// no 3D border and no context menu of the browser's own.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>

class CWebUIController : public DWebBrowserEvents2, public IDocHostUIHandler {
public:
    CWebUIController();
    // Disconnects from the browser, which must not call a destroyed sink.
    virtual ~CWebUIController();

    void Set3DBorder(BOOL enable) { m_bEnable3DBorder = enable; }
    // Connects to a browser, leaving any previous one; null only leaves.
    HRESULT Attach(IWebBrowser2* browser);
    void OnNavigateComplete2(IDispatch* frame);

    // IUnknown and IDispatch of the event sink.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IDocHostUIHandler.
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* reserved) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
    STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* command,
                        IOleInPlaceFrame* frame, IOleInPlaceUIWindow* doc) override;
    STDMETHODIMP HideUI() override;
    STDMETHODIMP UpdateUI() override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
    STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** result) override;
    STDMETHODIMP GetExternal(IDispatch** external) override;
    STDMETHODIMP TranslateUrl(DWORD reserved, LPWSTR url, LPWSTR* result) override;
    STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** result) override;

private:
    long m_refs;
    IWebBrowser2* m_browser;
    DWORD m_cookie;
    BOOL m_bEnable3DBorder;
    BOOL m_bEnableScrollBar;
};
