// Single instance: the command line's package test, and a second start of
// the real program handing its command line to the window titled
// "Tobrelin游戏助手" by WM_COPYDATA, checked byte for byte on a stand-in
// window and against the running program itself.
#include "main/GlobalRecords.h"
#include "main/start_up.h"

#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace qel_test;

namespace {

TEST(CommandLine, PackageArgument) {
    const struct {
        const wchar_t* line;
        bool package;
        const wchar_t* path;
    } cases[] = {
        {L"\"C:\\p\\QelPhoneManager.exe\" \"D:\\dl\\游戏.GPK\"", true, L"D:\\dl\\游戏.GPK"},
        {L"\"C:\\p\\QelPhoneManager.exe\" \"D:\\dl\\a.apk\"", true, L"D:\\dl\\a.apk"},
        {L"\"C:\\p\\QelPhoneManager.exe\" \"D:\\dl\\save.Gsv\"", true, L"D:\\dl\\save.Gsv"},
        {L"\"C:\\p\\QelPhoneManager.exe\" D:\\dl\\a.gpk", false, L""},
        {L"\"C:\\p\\QelPhoneManager.exe\" \"D:\\dl\\a.gpk\" ", false, L""},
        {L"\"C:\\p\\QelPhoneManager.exe\" \"D:\\dl\\a.zip\"", false, L""},
        {L"\"C:\\p\\QelPhoneManager.exe\" /d tobrelin://eA== \"D:\\dl\\a.apk\"", false, L""},
        {L"\"C:\\p\\QelPhoneManager.exe\"", false, L""},
        // An extension that fits but no quoted path: nothing to hand on.
        {L"C:\\p\\QelPhoneManager.exe D:\\dl\\a.apkx", false, L""},
        {L"", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        g_strPendingPackage = L"stale";
        EXPECT_EQ(c.package, ParsePackageArgument(c.line));
        EXPECT_EQ(c.path, g_strPendingPackage);
    }
    EXPECT_EQ(L"D:\\x y\\a.apk", GetQuotedArgument(L"\"a.exe\" \"D:\\x y\\a.apk\""));
    EXPECT_EQ(L"", GetQuotedArgument(L"a.exe b.apk"));
}

// What a WM_COPYDATA brought, byte for byte.
struct CopyData {
    DWORD senderProcess;  // of the window in wParam, 0 for none
    ULONG_PTR dwData;
    DWORD cbData;
    std::string bytes;
};
std::vector<CopyData> g_received;

LRESULT CALLBACK StandInProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        DWORD sender = 0;
        if (wParam) GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &sender);
        g_received.push_back({sender, data->dwData, data->cbData,
                              std::string(static_cast<const char*>(data->lpData), data->cbData)});
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeStandIn() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QelHandOverStandIn";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"Tobrelin游戏助手", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

std::wstring Program() { return BesideTest(L"QelPhoneManager.exe"); }

// Starts the program with the arguments and handles this thread's messages
// until it has ended; its exit code, or -1 when it is still running after
// the bound.
int RunSecondStart(const std::wstring& arguments, DWORD boundMs = 60000) {
    std::wstring line = L"\"" + Program() + L"\"" + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -2;
    const DWORD start = GetTickCount();
    DWORD code = static_cast<DWORD>(-1);
    while (GetTickCount() - start < boundMs) {
        if (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
            break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    if (code == static_cast<DWORD>(-1)) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

class HandOver : public testing::Test {
protected:
    static void SetUpTestSuite() { SetEnvironmentVariableW(L"QEL_WEB_HOST", L"127.0.0.1:9"); }
    void SetUp() override { g_received.clear(); }
};

TEST_F(HandOver, APackageGoesToTheRunningWindowByteForByte) {
    HWND standIn = MakeStandIn();
    ASSERT_NE(nullptr, standIn);
    EXPECT_EQ(0, RunSecondStart(L" \"D:\\下载\\game.GPK\""));
    DestroyWindow(standIn);
    ASSERT_EQ(1u, g_received.size());
    const CopyData& got = g_received[0];
    const std::wstring text = L"qel:installpath|D:\\下载\\game.GPK";
    // The sender names a window of its own process, by which the running
    // instance knows its own second start.
    EXPECT_NE(0u, got.senderProcess);
    EXPECT_NE(GetCurrentProcessId(), got.senderProcess);
    EXPECT_EQ(0u, got.dwData);
    EXPECT_EQ(text.size() * 2, got.cbData);
    EXPECT_EQ(Utf16Bytes(text), got.bytes);
}

TEST_F(HandOver, SecondStartsWithoutAPackageSendNothingAndEnd) {
    HWND standIn = MakeStandIn();
    ASSERT_NE(nullptr, standIn);
    for (const wchar_t* arguments : {L"", L" D:\\dl\\game.gpk", L" \"D:\\dl\\game.gpk\" ", L" /d tobrelin://bad"})
        EXPECT_EQ(0, RunSecondStart(arguments)) << Utf8(arguments);
    DestroyWindow(standIn);
    EXPECT_TRUE(g_received.empty());
}

// The running instance stops answering: the second start gives up after
// its time-out instead of waiting for ever.
TEST_F(HandOver, AHungInstanceDoesNotHangTheSecondStart) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread hung([&] {
        HWND standIn = MakeStandIn();
        SetEvent(ready);
        WaitForSingleObject(release, INFINITE);
        DestroyWindow(standIn);
    });
    WaitForSingleObject(ready, INFINITE);
    EXPECT_EQ(0, RunSecondStart(L" \"D:\\dl\\game.apk\""));
    SetEvent(release);
    hung.join();
    CloseHandle(release);
    CloseHandle(ready);
}

// Handles this thread's messages until the window titled
// "Tobrelin游戏助手" exists (or not), at most the bound.
HWND WaitForMainWindow(bool present, DWORD boundMs = 60000) {
    const DWORD start = GetTickCount();
    HWND found = FindWindowW(nullptr, L"Tobrelin游戏助手");
    while ((found != nullptr) != present && GetTickCount() - start < boundMs) {
        Sleep(100);
        found = FindWindowW(nullptr, L"Tobrelin游戏助手");
    }
    return found;
}

TEST_F(HandOver, WithTheRealProgramRunningSecondStartsEndAndItKeepsRunning) {
    std::wstring line = L"\"" + Program() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &first));
    HWND main = WaitForMainWindow(true);
    ASSERT_NE(nullptr, main);
    DWORD owner = 0;
    GetWindowThreadProcessId(main, &owner);
    EXPECT_EQ(first.dwProcessId, owner);

    EXPECT_EQ(0, RunSecondStart(L" \"D:\\dl\\game.gpk\""));
    EXPECT_EQ(0, RunSecondStart(L""));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first.hProcess, 0));
    EXPECT_EQ(main, FindWindowW(nullptr, L"Tobrelin游戏助手"));

    // Its close button ends it.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.hProcess, 60000));
    if (WaitForSingleObject(first.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(first.hProcess, 1);
    CloseHandle(first.hThread);
    CloseHandle(first.hProcess);
}

}  // namespace
