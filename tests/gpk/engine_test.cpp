// The connection through the USB engine, in a process of its own: the
// engine finds its phone once, at its first use.
#include "QelGpk.h"
#include "phone_session.h"

#include <gtest/gtest.h>

using Texts = std::vector<std::wstring>;

namespace {

QelStatsSpace::QelWdjConnectStats g_stats;
int KeepStats(const QelStatsSpace::QelWdjConnectStats* stats) {
    g_stats = *stats;
    return 1;
}

Texts Connect(unsigned& result) {
    CallBackTexts().clear();
    QelInstallCallBack request;
    request.messageProc = RecordText;
    request.statusProc = KeepStats;
    result = ConnectPhoneUsingWdj(&request, nullptr);
    return CallBackTexts();
}

// Asks until the last text is the awaited one, at most 50 times: the
// engine reports the phone on its own thread, some time after a change.
Texts ConnectUntil(const std::wstring& awaited, unsigned& result) {
    Texts texts;
    for (int attempt = 0; attempt < 50; ++attempt) {
        texts = Connect(result);
        if (texts.back() == awaited) break;
    }
    return texts;
}

const wchar_t kNoPhone[] = L"连接错误：未连接手机！查看失败原因";
const wchar_t kFailed[] = L"连接手机失败！请重试！";

}  // namespace

TEST(UsbEngine, WaitsForThePhoneWithinBounds) {
    PhoneFolder phone;
    phone.Set("usb", "\"plugged\"");
    phone.Set("connect_result", "\"fail\"");
    unsigned result = 9;

    // The engine cannot make the phone reachable.
    g_stats = {};
    EXPECT_EQ(kFailed, ConnectUntil(kFailed, result).back());
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0, g_stats.connect_status);
    EXPECT_EQ(1, g_stats.cancel_by_user);

    // The phone stays on the cable and the engine has nothing more to say:
    // the wait ends at its bound.
    {
        ScopedVariable bound(L"QEL_GPK_LONG_IDLE_MS", L"1500");
        EXPECT_EQ(Texts({L"正在检查手机连接...", L"正在尝试连接您的手机，请稍候...", kFailed}), Connect(result));
        EXPECT_EQ(0u, result);
    }

    // Pulled out, it is no longer waited for.
    phone.Set("usb", "\"unplugged\"");
    EXPECT_EQ(kNoPhone, ConnectUntil(kNoPhone, result).back());

    // Plugged in again, the engine makes it reachable.
    phone.Set("connect_result", "\"ready\"");
    phone.Set("usb", "\"plugged\"");
    g_stats = {};
    for (int attempt = 0; attempt < 50 && result != 1; ++attempt) Connect(result);
    EXPECT_EQ(1u, result);
    if (g_stats.connect_status) {
        EXPECT_STREQ("356938035643809", g_stats.imei);
    }
}
