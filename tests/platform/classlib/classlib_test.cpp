// The class library: its text type, the modal loop with PreTranslateMessage,
// the dispatch tables, the application object and the file class.
#include "classlib.h"
#include "demo_ids.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

using namespace qel_test;

namespace {

TEST(CStringType, OnePointerSharedUntilChanged) {
    static_assert(sizeof(CString) == sizeof(void*), "one pointer");
    CString a(L"任务");
    CString b = a;
    EXPECT_EQ(a.GetString(), b.GetString()) << "copies share one block";
    // Appending has to give b a block of its own first; writing into the shared one would change a
    // as well.
    b += L"管理";
    EXPECT_EQ(std::wstring(L"任务"), a.GetString());
    EXPECT_EQ(std::wstring(L"任务管理"), b.GetString());
    CString c = b;
    // SetAt changes a character in place, so it too must split c from b before writing.
    c.SetAt(0, L'X');
    EXPECT_EQ(std::wstring(L"任务管理"), b.GetString());
    EXPECT_EQ(std::wstring(L"X务管理"), c.GetString());
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(0, empty.GetLength());
    EXPECT_EQ(std::wstring(L""), empty.GetString());
}

TEST(CStringType, FormatTakesTheTextTypeOfTheFormat) {
    CString s;
    s.Format(L"%d%c", 45, L'%');
    EXPECT_EQ(CString(L"45%"), s);
    // In a wide format %s takes wide text, and in the narrow format below it takes narrow text.
    // Mixing them would misread the argument.
    s.Format(L"%s 个任务", L"3");
    EXPECT_EQ(CString(L"3 个任务"), s);
    CStringA narrow;
    narrow.Format("%s|%d|%d", "ok", 50, 101);
    EXPECT_STREQ("ok|50|101", narrow);
    s.AppendFormat(L"(%d)", 2);
    EXPECT_EQ(CString(L"3 个任务(2)"), s);
}

TEST(CStringType, MixedTypesConvertThroughTheAnsiCodePage) {
    CStringA gbk(L"中文");
    // GetLength counts bytes here: two characters become four. The expected bytes hold only where
    // the ANSI code page is the Chinese one.
    EXPECT_EQ(std::string("\xD6\xD0\xCE\xC4"), std::string(gbk.GetString(), gbk.GetLength()));
    CString back(gbk);
    EXPECT_EQ(CString(L"中文"), back);
}

TEST(CStringType, SearchAndPieces) {
    const CString s(L"qel:navigate|url=http://a/b");
    // "qel:" is 4 characters and "navigate" 8, so the bar is at index 12. "|url=" adds 5, which
    // puts the address at 17, and its last slash is at 25.
    EXPECT_EQ(12, s.Find(L'|'));
    EXPECT_EQ(12, s.Find(L"|url="));
    // The search starts one past the only match, so it finds nothing.
    EXPECT_EQ(-1, s.Find(L"|url=", 13));
    EXPECT_EQ(25, s.ReverseFind(L'/'));
    EXPECT_EQ(CString(L"http://a/b"), s.Mid(17));
    EXPECT_EQ(CString(L"qel:"), s.Left(4));
    EXPECT_EQ(CString(L"a/b"), s.Right(3));
    // Positions and counts beyond the text are cut to fit: Mid gives empty text and Right gives
    // all of it.
    EXPECT_EQ(CString(L""), s.Mid(100));
    EXPECT_EQ(s, s.Right(100));
    CString r(L"a&b&c");
    // Replace returns how many places it changed, not the new length.
    EXPECT_EQ(2, r.Replace(L"&", L"%26"));
    EXPECT_EQ(CString(L"a%26b%26c"), r);
    CString t(L"  gpk \r\n");
    EXPECT_EQ(CString(L"gpk"), t.Trim());
    CString u(L"apk");
    EXPECT_EQ(CString(L"APK"), u.MakeUpper());
    EXPECT_EQ(0, u.CompareNoCase(L"apk"));
}

TEST(CStringType, BufferAccess) {
    CString s;
    wcscpy(s.GetBuffer(10), L"abc");
    // Without a length, ReleaseBuffer measures up to the terminator that wcscpy wrote, which gives
    // 3.
    s.ReleaseBuffer();
    EXPECT_EQ(3, s.GetLength());
    CString shared = s;
    // Asking for a writable buffer must also split s from shared, while keeping the text already
    // there. Only the first character is written, and the result is "xbc".
    s.GetBuffer(20)[0] = L'x';
    s.ReleaseBuffer(3);
    EXPECT_EQ(CString(L"abc"), shared);
    EXPECT_EQ(CString(L"xbc"), s);
}

const UINT kUserMessage = WM_USER + 0x64;

// Enter in the edit box is taken by PreTranslateMessage and never reaches
// the dialog manager; Escape goes on and cancels the dialog.
class CKeysDlg : public CDialogEx {
public:
    CKeysDlg() : CDialogEx(IDD_KEYS) {}
    int enterTaken = 0, okCalls = 0, focusEvents = 0, timerCalls = 0;
    WPARAM userW = 0;
    LPARAM userL = 0;
    std::wstring copied;

protected:
    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        // Posted rather than sent, so it is handled once the modal loop runs. It starts a chain:
        // OnUser sets the timer, and OnTimer sends the copy data and posts the keys that end the
        // dialog.
        PostMessage(kUserMessage, 7, 9);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // The window is compared too, so Enter is taken only when it is meant for the edit box.
        // Returning TRUE ends the handling of the message there.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd == ::GetDlgItem(m_hWnd, 1026)) {
            ++enterTaken;
            return TRUE;
        }
        return CDialogEx::PreTranslateMessage(msg);
    }
    void OnOK() override {
        ++okCalls;
        CDialogEx::OnOK();
    }
    const MessageMap* GetMessageMap() const override {
        // Static because its address is returned and must stay valid after the call. The base
        // class's map comes first in it, as the link to the handlers inherited from CDialogEx.
        static const MessageMap map{CDialogEx::GetMessageMap(),
                                    {msgmap::OnMessage(kUserMessage, &CKeysDlg::OnUser),
                                     msgmap::OnTimer(&CKeysDlg::OnTimer),
                                     msgmap::OnCopyData(&CKeysDlg::OnCopyData),
                                     msgmap::OnControl(EN_SETFOCUS, 1026, &CKeysDlg::OnEditFocus)}};
        return &map;
    }

private:
    LRESULT OnUser(WPARAM w, LPARAM l) {
        userW = w;
        userL = l;
        SetTimer(3, 10);
        return 0;
    }
    void OnTimer(UINT_PTR id) {
        if (id != 3) return;
        // A timer repeats until it is killed, so this comes first; another tick would send the
        // data and keys again and raise timerCalls above 1.
        KillTimer(3);
        ++timerCalls;
        const wchar_t text[] = L"qel:installpath|C:\\a.apk";
        // cbData counts bytes and leaves out the terminator: 24 characters give 48. OnCopyData
        // divides back to 24 and copies by that count, as it can't look for a terminator.
        COPYDATASTRUCT cds{0, sizeof text - sizeof(wchar_t), const_cast<wchar_t*>(text)};
        // Sending waits for the handler, so text and cds, which are on this stack frame, are still
        // alive while it copies.
        SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        // Enter goes before Escape so that it is tried while the dialog is open. If the filter let
        // it through, the dialog could end with OK instead of the expected cancel.
        HWND edit = ::GetDlgItem(m_hWnd, 1026);
        ::SetFocus(edit);
        ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    BOOL OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
        copied.assign(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t));
        return TRUE;
    }
    void OnEditFocus() { ++focusEvents; }
};

TEST(ModalDialog, LoopOffersKeysToPreTranslateMessageAndDispatchesTables) {
    CKeysDlg dlg;
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(1, dlg.enterTaken);
    EXPECT_EQ(0, dlg.okCalls) << "Enter never reached the dialog manager";
    EXPECT_EQ(7u, dlg.userW);
    EXPECT_EQ(9, dlg.userL);
    EXPECT_EQ(1, dlg.timerCalls);
    EXPECT_EQ(L"qel:installpath|C:\\a.apk", dlg.copied);
    EXPECT_GE(dlg.focusEvents, 1);
    EXPECT_EQ(nullptr, dlg.m_hWnd) << "the window is gone after the loop";
}

TEST(ModalDialog, EnterWithoutTheFilterEndsTheDialogWithOk) {
    // Uses the same dialog template as CKeysDlg but no PreTranslateMessage, so the filter is what
    // makes the two results differ.
    struct CPlain : CDialogEx {
        CPlain() : CDialogEx(IDD_KEYS) {}
        BOOL OnInitDialog() override {
            CDialogEx::OnInitDialog();
            ::PostMessageW(::GetDlgItem(m_hWnd, 1026), WM_KEYDOWN, VK_RETURN, 0);
            return TRUE;
        }
    } dlg;
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST(Application, ExitInstanceRunsWhenInitInstanceGivesUp) {
    struct CTestApp : CWinApp {
        int inits = 0, exits = 0;
        BOOL InitInstance() override {
            ++inits;
            return FALSE;
        }
        int ExitInstance() override {
            ++exits;
            return 42;
        }
    } app;
    // Constructing app is enough to register it, and AfxWinMain below runs that registered object.
    EXPECT_EQ(&app, AfxGetApp());
    // InitInstance returns FALSE, so no message loop starts, and the 42 from ExitInstance becomes
    // the result.
    EXPECT_EQ(42, AfxWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""), SW_SHOW));
    EXPECT_EQ(1, app.inits);
    EXPECT_EQ(1, app.exits);
}

TEST(FileClass, ReportsAndThrowsFailures) {
    TempDir dir;
    CFile file;
    CFileException error;
    // With an error object Open reports by its return value and m_cause. The constructor has no
    // return value, so the same missing file makes it throw.
    EXPECT_FALSE(file.Open((dir / L"missing.dat").c_str(), CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_THROW(CFile((dir / L"missing.dat").c_str(), CFile::modeRead), CFileException);

    {
        // The inner scope closes the written file before it is opened again for reading.
        CFile out((dir / L"a.dat").c_str(), CFile::modeCreate | CFile::modeWrite);
        out.Write("hello", 5);
        EXPECT_EQ(5u, out.GetLength());
        char buffer[4];
        EXPECT_THROW(out.Read(buffer, 4), CFileException) << "written-only file";
    }
    CFile in((dir / L"a.dat").c_str(), CFile::modeRead | CFile::shareDenyNone);
    char buffer[8] = {};
    // Asking for 8 bytes gives the 5 there are, and the zero-filled buffer supplies the terminator
    // for the text check. At the end of the file a read returns 0 instead of throwing.
    EXPECT_EQ(5u, in.Read(buffer, 8));
    EXPECT_STREQ("hello", buffer);
    EXPECT_EQ(0u, in.Read(buffer, 8));
    EXPECT_EQ(2u, in.Seek(2, CFile::begin));
}

}  // namespace
