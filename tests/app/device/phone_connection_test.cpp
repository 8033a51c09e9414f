// The main window with the simulated phone: plugged in, connected through
// the USB engine, its panel filled from adb and the agent, then pulled out.
// The panel while the phone is read is kept as a picture (an X server).
#include "main/QelPhoneManagerDlg.h"
#include "device/ConnectDialog.h"
#include "pages/HomeChildDlg.h"
#include "phone_window_suite.h"
#include "dskinlite.h"
#include "device/phone_link_state.h"
#include "device/phone_panel.h"
#include "device/usb_device_record.h"
#include "main/UserMessages.h"
#include "support/web_standin.h"
#include "support/window_picture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

std::wstring ItemText(HWND window, const wchar_t* item) {
    wchar_t text[256] = {};
    dsGetDrawItemValue(window, item, text, 256);
    return text;
}

std::string Utf8(const CString& text) { return qel_test::Utf8(text.GetString()); }

int BarPosition(HWND panel, int index) {
    return static_cast<int>(SendMessageW(GetDlgItem(panel, kPhoneBarIds[index]), PBM_GETPOS, 0, 0));
}

class PhoneConnection : public PhoneWindowSuite {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenPhoneWindow());
        // The panel's items, as its skin element gives them (the kit refuses
        // a second skin when the panel already has its own).
        dsSkinWindow(s_dialog->m_homeDlg->m_hWnd, DS_KIND_DIALOG, L"homedialog", 0);
        Pump();
    }
    static void TearDownTestSuite() { ClosePhoneWindow(); }
    HWND Main() const { return s_dialog->m_hWnd; }
    HWND Panel() const { return s_dialog->m_homeDlg->m_hWnd; }

};

TEST_F(PhoneConnection, PlugConnectFillUpgradeUnplug) {
    EXPECT_EQ(L"手机未连接", ItemText(Main(), L"connect"));
    EXPECT_EQ(1, dsGetDrawItemVisible(Panel(), 3)) << "the hint how to connect";
    // A slow agent keeps the panel reading for some seconds.
    s_phone->Set("agent_faults/-", R"({"match":"getPhoneInfo","mode":"split","pause_ms":2000})");
    s_phone->Set("usb", "\"plugged\"");
    ASSERT_TRUE(PumpUntil([&] { return ItemText(Main(), L"connect") == L"samsung GT-I9300 已连接"; }));
    EXPECT_EQ(1, g_bPhoneConnected);
    EXPECT_EQ(1, dsGetDrawItemVisible(Main(), 11));
    EXPECT_EQ(0, dsGetDrawItemVisible(Main(), 12));
    EXPECT_FALSE(IsWindowVisible(s_dialog->m_connectDlg->m_hWnd));

    // While the phone is read: no hint how to connect, no second storage.
    ASSERT_TRUE(PumpUntil([&] { return ItemText(Panel(), L"m_brand_no") == L"正在获取手机信息"; }));
    EXPECT_EQ(0, dsGetDrawItemVisible(Panel(), 3));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Panel(), kPhoneBarIds[2])));
    UpdateWindow(Panel());
    Pump();
    const qel_test::WindowPicture reading(Panel(), L"app_phone_connection_test", L"panel_reading");
    ASSERT_TRUE(reading.Saved());
    EXPECT_TRUE(reading.InkColumns(130, 98, 390, 140, qel_test::InkOnWhite).empty()) << "the hint's lines";
    EXPECT_TRUE(reading.InkColumns(30, 326, 370, 362, qel_test::InkOnWhite).empty()) << "a second storage line";

    // The info thread fills the panel item by item; its storage bar is last.
    ASSERT_TRUE(PumpUntil([&] { return BarPosition(Panel(), 1) == 29; }));
    EXPECT_EQ(L"GT-I9300", ItemText(Panel(), L"m_brand"));
    EXPECT_EQ(1, dsGetDrawItemVisible(Panel(), 1));
    EXPECT_EQ(0, dsGetDrawItemVisible(Panel(), 2));
    EXPECT_EQ(L"CPU：ARMv7 Processor rev 0 (v7l)", ItemText(Panel(), L"m_cpu"));
    EXPECT_EQ(L"GPU：Mali-400 MP", ItemText(Panel(), L"m_gpu"));
    EXPECT_EQ(L"内存：1024M", ItemText(Panel(), L"m_memory"));
    EXPECT_EQ(L"分辨率：720*1280", ItemText(Panel(), L"m_resolution"));
    EXPECT_EQ(L"系统版本：4.1.2", ItemText(Panel(), L"m_sysversion"));
    EXPECT_EQ(L"谷歌服务：已安装", ItemText(Panel(), L"m_google"));
    EXPECT_EQ(L"Root权限：已获取", ItemText(Panel(), L"m_root"));
    EXPECT_EQ(L"手机内存：可用8.00GB，总共11.00GB", ItemText(Panel(), L"m_phone_size"));
    EXPECT_EQ(L"存储卡：可用10.00GB，总共14.00GB", ItemText(Panel(), L"m_sdcard_size"));
    EXPECT_EQ(28, BarPosition(Panel(), 0));
    // No second storage: its line and bar stay hidden.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Panel(), kPhoneBarIds[2])));
    EXPECT_EQ(0, dsGetDrawItemVisible(Panel(), 4));

    EXPECT_EQ(L"exynos4", std::wstring(g_pDeviceIdentity->cpuPlatform.GetString()));
    EXPECT_EQ(L"356938035643809", std::wstring(g_pDeviceIdentity->imei.GetString()));
    EXPECT_EQ(L"5c:0a:5b:12:34:56", std::wstring(g_pDeviceIdentity->wifiMac.GetString()));
    EXPECT_EQ("11811160064", g_AdbPhoneProps.dataTotal);
    EXPECT_EQ("samsung GT-I9300", g_AdbPhoneProps.phoneName);

    // Event 402, once, when the identity is known.
    ASSERT_TRUE(PumpUntil([&] { return !StatisticsEvents("402").empty(); }));
    const std::vector<std::string> event = StatisticsEvents("402")[0];
    ASSERT_EQ(12u, event.size());
    EXPECT_EQ(std::to_string(std::stoul(event[0])), event[0]);
    EXPECT_EQ((std::vector<std::string>{"connect", "1", "356938035643809", "5c:0a:5b:12:34:56", "samsung GT-I9300",
                                        "0", "0", "qel", "1", Utf8(g_strMacAddress), Utf8(g_strAppVersion)}),
              std::vector<std::string>(event.begin() + 1, event.end()));

    // The app list follows, after the agent app was found recent enough.
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> hold(g_lockApps);
        return g_vecApps.size() == 2;
    }));
    for (const std::string& call : CallsOf(*s_phone, "adb")) {
        EXPECT_EQ(std::string::npos, call.find("uninstall com.tobrelin.market")) << call;
    }

    EXPECT_EQ(1u, StatisticsEvents("402").size());

    // An agent older than 430 is replaced by the shipped one.
    s_phone->Set("packages/0/version_code", "429");
    const size_t requests = CallsOf(*s_phone, "agent").size();
    EnsureAgentAppThreadProc(s_dialog);
    const std::vector<std::string> calls = CallsOf(*s_phone, "adb");
    const auto uninstall = std::find(calls.begin(), calls.end(), "uninstall com.tobrelin.market");
    ASSERT_NE(calls.end(), uninstall) << testing::PrintToString(calls);
    // The USB engine's own device queries may come between.
    const auto install = std::find_if(uninstall, calls.end(), [](const std::string& call) {
        return call.compare(0, 11, "install -r ") == 0;
    });
    ASSERT_NE(calls.end(), install);
    EXPECT_NE(std::string::npos, install->find("tobrelin_market.apk")) << *install;
    EXPECT_EQ(430, s_phone->State()["packages"][1]["version_code"].asInt());
    ASSERT_TRUE(PumpUntil([&] { return CallsOf(*s_phone, "agent").size() > requests; }));

    s_phone->Set("usb", "\"unplugged\"");
    ASSERT_TRUE(PumpUntil([&] { return ItemText(Main(), L"connect") == L"手机未连接"; }));
    EXPECT_EQ(0, g_bPhoneConnected);
    EXPECT_EQ(0, g_bDeviceReady);
    EXPECT_EQ(L"未连接手机", ItemText(Panel(), L"m_brand_no"));
    EXPECT_EQ(L"未检测到手机内存", ItemText(Panel(), L"m_phone_size"));
    EXPECT_EQ(L"未检测到存储卡", ItemText(Panel(), L"m_sdcard_size"));
    EXPECT_EQ(0, dsGetDrawItemVisible(Panel(), 1));
    EXPECT_EQ(1, dsGetDrawItemVisible(Panel(), 2));
    EXPECT_EQ(1, dsGetDrawItemVisible(Panel(), 3));
    EXPECT_EQ(0, BarPosition(Panel(), 0));
}

// The agent app's version is read slowly, past a short attempt time: the
// next attempt waits for the one still at work (its check of the agent app
// and, last, its wake-up of the agent) instead of seeing to the agent app
// beside it. The getPhoneInfo requests themselves go out on threads of
// their own.
TEST_F(PhoneConnection, PhoneInfoAttemptsNeverOverlap) {
    SetEnvironmentVariableW(L"QEL_PHONE_INFO_ATTEMPT_MS", L"300");
    s_phone->Set("faults/-", R"({"match":"dumpsys package com.tobrelin.market","silent_ms":1500})");
    const size_t logged = s_phone->LogLines().size();
    s_phone->Set("usb", "\"plugged\"");
    std::vector<std::string> lines;
    auto asked = lines.end();
    ASSERT_TRUE(PumpUntil([&] {
        lines = s_phone->LogLines();
        asked = std::find_if(lines.begin() + logged, lines.end(), [](const std::string& line) {
            return line.find("\tagent\t") != std::string::npos && line.find("getPhoneInfo") != std::string::npos;
        });
        return asked != lines.end();
    }));
    std::string attempts;
    bool open = false;
    for (auto line = lines.begin() + logged; line != asked; ++line) {
        const bool check = line->find("\tadb\tshell pm path com.tobrelin.market") != std::string::npos;
        const bool wake = line->find("\tadb\tshell am broadcast -a com.tobrelin.market.pc.action.RESTART") !=
                          std::string::npos;
        if (!check && !wake) continue;
        attempts += "\n  " + *line;
        if (check && open) {
            ADD_FAILURE() << "an attempt began before the last one had woken the agent:" << attempts;
            break;
        }
        open = check;
    }
    SetEnvironmentVariableW(L"QEL_PHONE_INFO_ATTEMPT_MS", nullptr);

    ASSERT_TRUE(PumpUntil([&] { return BarPosition(Panel(), 0) == 28; }));
    s_phone->Set("usb", "\"unplugged\"");
    ASSERT_TRUE(PumpUntil([&] { return ItemText(Main(), L"connect") == L"手机未连接"; }));
}

// The phone goes and comes back before the window has handled its going
// (a loose cable): once the window is through, the phone is connected.
TEST_F(PhoneConnection, AQuickGoAndComeBackLeavesThePhoneConnected) {
    s_phone->Set("usb", "\"plugged\"");
    ASSERT_TRUE(PumpUntil([&] { return BarPosition(Panel(), 0) == 28; }));
    UsbDeviceRecord back = {};
    strcpy(back.deviceId, "4df1e80e3cd26ff3");
    strcpy(back.name, "samsung GT-I9300");
    strcpy(back.serial, "4df1e80e3cd26ff3");
    back.present = back.adbReady = 1;
    UsbDeviceRecord gone = back;
    gone.present = gone.adbReady = 0;
    PostMessageW(Main(), UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(new UsbDeviceRecord(gone)));
    PostMessageW(Main(), UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(new UsbDeviceRecord(back)));
    Pump();
    EXPECT_EQ(1, g_bPhoneConnected);
    EXPECT_EQ(1, g_bDeviceReady);
    EXPECT_EQ(L"samsung GT-I9300 已连接", ItemText(Main(), L"connect"));

    ASSERT_TRUE(PumpUntil([&] { return BarPosition(Panel(), 0) == 28; }));
    s_phone->Set("usb", "\"unplugged\"");
    ASSERT_TRUE(PumpUntil([&] { return ItemText(Main(), L"connect") == L"手机未连接"; }));
}

}  // namespace
