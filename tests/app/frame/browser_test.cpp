// Browser hosting: a WebBrowser control from a dialog template, its events
// through the dialog's event table, and the page-hosting controller.
#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "classlib.h"
#include "demo_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Anything but a directly held string gives an empty text: a null pointer, another type, a null
// BSTR, or a string passed by reference.
std::wstring Text(const VARIANT* v) { return v && V_VT(v) == VT_BSTR && V_BSTR(v) ? V_BSTR(v) : L""; }

class CBrowserDemo : public CDialogEx {
public:
    CBrowserDemo() : CDialogEx(IDD_BROWSER) {}
    CExplorer1 m_browser;
    CWebUIController m_ui;
    // Stays at E_FAIL when OnInitDialog finds no browser control, so the test sees that Attach was
    // never reached.
    HRESULT attached = E_FAIL;
    std::vector<std::wstring> before, completed, failed;

protected:
    BOOL OnInitDialog() override {
        // The base handler runs the data exchange that binds m_browser; before that there is no
        // control to ask for.
        CDialogEx::OnInitDialog();
        IWebBrowser2* web = nullptr;
        if (IUnknown* control = m_browser.GetControlUnknown())
            control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web));
        if (web) {
            m_ui.Set3DBorder(FALSE);
            attached = m_ui.Attach(web);
            // Gives back the reference QueryInterface added. The pointer from GetControlUnknown is
            // not released here.
            web->Release();
        }
        return TRUE;
    }
    // The event entries below use the same id, 1076; if the two differ, the handlers hear nothing
    // from this control.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1076, m_browser); }
    const EventSinkMap* GetEventSinkMap() const override {
        // Built on the first call and shared by every instance, which works because it holds
        // member pointers and no object. The qualified call fetches the base class's map without
        // coming back to this override.
        static const EventSinkMap map{
            CDialogEx::GetEventSinkMap(),
            {browser_events::BeforeNavigate2(1076, &CBrowserDemo::OnBeforeNavigate),
             browser_events::NavigateComplete2(1076, &CBrowserDemo::OnNavigateComplete),
             browser_events::NavigateError(1076, &CBrowserDemo::OnNavigateError)}};
        return &map;
    }

private:
    void OnBeforeNavigate(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL* cancel) {
        before.push_back(Text(url));
        // The address is recorded before it is cancelled, so the test can see it. Comparing from
        // position 0 is valid even for an empty string, which simply doesn't match.
        if (before.back().compare(0, 4, L"qel:") == 0 && cancel) *cancel = VARIANT_TRUE;
    }
    void OnNavigateComplete(IDispatch*, VARIANT* url) { completed.push_back(Text(url)); }
    void OnNavigateError(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) { failed.push_back(Text(url)); }
};

// Handles messages until done() holds; false after 30 s of nothing.
template <class Done>
bool PumpUntil(Done done) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. It measures the whole time since the start, whether or not messages arrive.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 30000) return false;
        // Wakes at least every 100 ms, so done() is tested again even when no message comes. The
        // loop below then empties the queue, because this wait does not wake for messages it has
        // already reported.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

bool StartsWithQel(const std::wstring& s) { return s.compare(0, 4, L"qel:") == 0; }

TEST(BrowserHosting, QelAddressReachesTheSinkAndIsCancelled) {
    // Has to come before Create, which needs control hosting to make the control named in the
    // template.
    ASSERT_TRUE(AfxEnableControlContainer());
    CBrowserDemo dlg;
    ASSERT_TRUE(dlg.Create(IDD_BROWSER));
    ASSERT_NE(nullptr, dlg.m_browser.GetControlUnknown()) << "the template's control is hosted";
    // OnInitDialog ran inside Create, so the result is already there.
    EXPECT_EQ(S_OK, dlg.attached);

    dlg.m_browser.Navigate(L"qel:login|userid=7|username=tester", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.before.empty(); }));
    EXPECT_EQ(L"qel:login|userid=7|username=tester", dlg.before[0]);

    // A page that is not cancelled follows; by the time it has ended, the
    // cancelled address has produced nothing.
    dlg.m_browser.Navigate(L"about:blank", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !dlg.completed.empty() || !dlg.failed.empty(); }));
    for (const std::wstring& url : dlg.completed) EXPECT_FALSE(StartsWithQel(url));
    for (const std::wstring& url : dlg.failed) EXPECT_FALSE(StartsWithQel(url));
    EXPECT_FALSE(StartsWithQel(std::wstring(dlg.m_browser.GetLocationURL())));

    dlg.m_browser.SetRegisterAsDropTarget(FALSE);
    EXPECT_FALSE(dlg.m_browser.GetRegisterAsDropTarget());
    dlg.DestroyWindow();
}

TEST(WebUIController, InterfacesAndEvents) {
    CWebUIController ui;
    struct {
        const IID* iid;
        bool found;
    } cases[] = {{&DIID_DWebBrowserEvents2, true}, {&IID_IDispatch, true},     {&IID_IDocHostUIHandler, true},
                 {&IID_IUnknown, true},            {&IID_IWebBrowser2, false}, {&IID_IConnectionPoint, false}};
    for (const auto& c : cases) {
        // Starts as a non-null value to prove that a refused query writes null into it.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.found ? S_OK : E_NOINTERFACE, ui.QueryInterface(*c.iid, &p));
        EXPECT_EQ(c.found, p != nullptr);
    }
    // The count starts at zero: four successful queries make 4, and this release leaves 3.
    EXPECT_EQ(3u, ui.Release()) << "four references given out, one returned";

    EXPECT_EQ(E_INVALIDARG, ui.Invoke(252, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(S_OK, ui.Invoke(250, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    // DISPPARAMS holds arguments last to first, so args[1] is the event's first parameter, and an
    // integer there is refused.
    V_VT(&args[1]) = VT_I4;
    EXPECT_EQ(E_INVALIDARG, ui.Invoke(252, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));

    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    // A flag already set by the caller must survive: GetHostInfo adds to it, turning 0x100 into
    // 0x104 once the border is off.
    info.dwFlags = 0x100;
    EXPECT_EQ(S_OK, ui.GetHostInfo(&info));
    EXPECT_EQ(0x100u, info.dwFlags) << "a 3D border by default";
    ui.Set3DBorder(FALSE);
    EXPECT_EQ(S_OK, ui.GetHostInfo(&info));
    EXPECT_EQ(0x100u | DOCHOSTUIFLAG_NO3DBORDER, info.dwFlags);
    // S_OK tells the browser that the host dealt with the menu, so it shows none of its own.
    EXPECT_EQ(S_OK, ui.ShowContextMenu(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, ui.TranslateUrl(0, nullptr, nullptr));
}

}  // namespace
