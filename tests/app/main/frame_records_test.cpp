// The main program's records and defaults, the service hosts and the USB
// engine's device call-back.
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "device/usb_device_record.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace qel_test;

namespace {

// The globals are read as static initialisation left them, so these checks hold only while nothing
// earlier in the process has written to them.
TEST(Records, DefaultsOfTheSharedRecords) {
    const _tagAdbPhoneProps props;
    // An unset text here is a single space, so an emptiness test would take it for filled, unlike
    // the phone information below.
    for (const std::string* text : {&props.installResult, &props.phoneName, &props.sdcardFree})
        EXPECT_EQ(" ", *text);
    const _tagPhoneInfo info;
    EXPECT_TRUE(info.brand.empty() && info.romFree.empty());
    EXPECT_TRUE(g_pDeviceIdentity->cpuPlatform.IsEmpty() && g_pDeviceIdentity->wifiMac.IsEmpty());
    EXPECT_STREQ(L"-1", g_strAppVersion);
    EXPECT_STREQ(L"-1", g_strMacAddress);
    EXPECT_STREQ(L"", g_strWindowsName);
    EXPECT_EQ(0, g_bAutoInstall);
    EXPECT_EQ(1, g_bAskBeforeUninstall);
    EXPECT_EQ(1, g_bUninstallOneApp);
    const appInfostr package;
    EXPECT_EQ(0, package.fileSize);
    EXPECT_EQ(0, package.versionCode);
    EXPECT_EQ(0, package.isGpk);
    EXPECT_TRUE(package.packagePath.IsEmpty());
}

TEST(Records, TaskIdsStartAtOneHundredOnEveryThread) {
    // The exact numbers need this to be the first draw on this thread; an earlier caller would
    // shift both.
    EXPECT_EQ(100, NextTaskId());
    EXPECT_EQ(101, NextTaskId());
}

TEST(Records, InstallRequestAndPackageInformationDefaults) {
    QelInstallCallBack request;
    // Values other than the defaults go in first, so that the reset has something to undo.
    request.packageType = 1;
    request.result = 22;
    request.installToCard = 1;
    request.callerTexts[2] = L"x";
    InitFixedFields(request);
    EXPECT_EQ(-1, request.reserved3);
    EXPECT_EQ(-1, request.packageType);
    EXPECT_EQ(-1, request.result);
    EXPECT_EQ(0, request.failed);
    EXPECT_TRUE(request.callerTexts[2].IsEmpty());
    EXPECT_EQ(1, request.installToCard);  // beyond the fixed fields

    QelGpkSpace::QelGpkInfoElement info;
    // With every byte at 0x5A, a zero found afterwards must have been written by ResetGpkInfo. An
    // untouched four-byte field reads 0x5A5A5A5A and an untouched two-byte character 0x5A5A.
    std::memset(&info, 0x5A, sizeof info);
    ResetGpkInfo(info);
    EXPECT_EQ(0, info.label[0]);
    EXPECT_EQ(0, info.permissionCount);
    EXPECT_EQ(nullptr, info.densities);
    EXPECT_EQ(0u, info.fileSize);
    EXPECT_EQ(0, info.minSdkVersion);
    EXPECT_EQ(0, info.copyPath[0]);
    EXPECT_EQ(0, info.updateInfo.versionCode);
    EXPECT_EQ(0, info.updateInfo.packageName[0]);
    // Fields the readers fill themselves keep what the memory held.
    EXPECT_EQ(0x5A5A5A5A, info.appSize);
    EXPECT_EQ(0x5A5A, info.fileType[0]);
}

TEST(Records, WindowsNames) {
    const struct {
        DWORD major, minor;
        const wchar_t* name;
    } cases[] = {{5, 0, L"Windows2000"}, {5, 1, L"WindowsXP"},  {5, 2, L"Windows2003"}, {6, 0, L"WindowsVista"},
                 {6, 1, L"Windows7"},    {6, 2, L"Windows8"},   {6, 3, L"Windows8.1"},  {10, 0, L""},
                 {4, 0, L""}};
    for (const auto& c : cases) EXPECT_STREQ(c.name, WindowsNameOf(c.major, c.minor)) << c.major << "." << c.minor;
    const CString mac = GetMacAddressText();
    // Six two-digit groups and five separators make 6 * 2 + 5 = 17 characters; \"-1\" also passes,
    // so the test does not depend on the machine's network adapters.
    EXPECT_TRUE(mac == L"-1" || mac.GetLength() == 17) << Utf8(mac.GetString());
}

TEST(ServiceHosts, OverrideThenSettingThenDefault) {
    EXPECT_EQ(L"127.0.0.1:8123", ChooseHost(L"127.0.0.1:8123", L"ini.host", L"default.host"));
    EXPECT_EQ(L"ini.host", ChooseHost(L"", L"ini.host", L"default.host"));
    EXPECT_EQ(L"default.host", ChooseHost(L"", L"", L"default.host"));
    std::wstring host;
    unsigned short port = 0;
    SplitHostPort(L"127.0.0.1:8123", host, port);
    EXPECT_EQ(L"127.0.0.1", host);
    EXPECT_EQ(8123, port);
    // Both variables still hold the previous result, so the call must overwrite the port as well:
    // without a colon it goes from 8123 to 80.
    SplitHostPort(L"pc.example", host, port);
    EXPECT_EQ(L"pc.example", host);
    EXPECT_EQ(80, port);
    // The variable belongs to the whole process. It overrides the host of every service, port
    // included, and must be removed again or later tests would see it.
    SetEnvironmentVariableW(L"QEL_WEB_HOST", L"127.0.0.1:4567");
    for (ServiceHost s : {ServiceHost::Page, ServiceHost::User, ServiceHost::Api, ServiceHost::Stats,
                          ServiceHost::Upload})
        EXPECT_EQ(L"http://127.0.0.1:4567", ServiceHostUrl(s));
    SetEnvironmentVariableW(L"QEL_WEB_HOST", nullptr);
    // The same service answered with the override a moment ago, so the host is looked up anew on
    // each call.
    EXPECT_EQ(L"http://pc.tobrelin.com", ServiceHostUrl(ServiceHost::Page));
}

TEST(UsbEngineCallBack, DeviceRecordReachesTheMainWindowBounded) {
    CWinApp app;
    // A message-only window is never shown but has a queue, which is all a posted message needs.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    CWnd main;
    main.Attach(window);
    // The call-back gets no window as an argument; the application object is where the test offers
    // it one.
    app.m_pMainWnd = &main;

    wdj::usb_engine::DeviceInfo device;
    std::memset(&device, 'x', sizeof device);  // no terminator in any field
    // Two characters of three UTF-8 bytes each and the terminator make 7; the rest of the field
    // stays filled with x.
    std::memcpy(device.deviceName, "手机", 7);
    device.present = 1;
    device.adbReady = 0;
    OnUsbDeviceEvent(device, nullptr);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window, UM_DEVICE_EVENT, UM_DEVICE_EVENT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
    // The message carries a heap record that its receiver must free.
    const std::unique_ptr<UsbDeviceRecord> posted(reinterpret_cast<UsbDeviceRecord*>(msg.lParam));
    const unsigned char* block = reinterpret_cast<const unsigned char*>(posted.get());
    const char* record = reinterpret_cast<const char*>(block);
    // The text fields begin at bytes 0, 100 and 200 and the flags at 260, so an overlong text is
    // cut to 99 or 59 characters plus its terminator.
    EXPECT_EQ(std::string(99, 'x'), record);
    EXPECT_STREQ("手机", record + 100);
    EXPECT_EQ(std::string(59, 'x'), record + 200);
    EXPECT_EQ(1, block[260]);
    EXPECT_EQ(0, block[261]);

    app.m_pMainWnd = nullptr;
    // Detaching first leaves the handle to DestroyWindow, so the CWnd destructor finds no window
    // to destroy.
    main.Detach();
    DestroyWindow(window);
}

}  // namespace
