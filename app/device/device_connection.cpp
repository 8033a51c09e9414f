// The USB engine's device notices turned into a connected phone: the
// listen thread, the device-event handler, the connected and disconnected
// handlers and the status display with its statistics event.
#include "helper/CommonHelper.h"
#include "helper/detached_thread.h"
#include "main/QelPhoneManagerDlg.h"
#include "device/ConnectDialog.h"
#include "adb/adb_commands.h"
#include "adb/adb_runner.h"
#include "statistics/download_statistics.h"
#include "dskinlite.h"
#include "install/install_worker.h"
#include "device/phone_link_state.h"
#include "device/phone_services.h"
#include "device/usb_device_ids.h"
#include "device/usb_device_record.h"

#include <memory>

using namespace qel_phone_link;

namespace {

CCommonHelper helper;
CRITICAL_SECTION g_deviceListenLock;

// A phone the engine names no further: serial and name come from adb.
bool IdentifyThroughAdb(std::string& serial, std::string& name) {
    if (AdbGetDeviceState(0, &serial) != kDeviceOne) {
        AdbKillServer();
        if (AdbGetDeviceState(0, &serial) != kDeviceOne) return false;
    }
    name = AdbGetDeviceName();
    return !name.empty();
}

// Event 402: the phone and this PC.
void PostConnectEvent() {
    const _tagDeviceIdentity& id = *g_pDeviceIdentity;
    PostStatisticsFields({L"402", NowText(), L"connect", L"1", id.imei, id.wifiMac, id.phoneName, L"0", L"0",
                          helper.MultiToWide(g_strStatChannel).c_str(), L"1", g_strMacAddress, g_strAppVersion});
}

// The install in progress fails with the phone: its row is told while the
// worker still holds it, before its adb is ended and it lets go. The
// worker's own record may go at any moment, so the row is told by its task
// id through a record of ours, handled before this returns.
void FailRunningInstall(HWND main) {
    _tagTaskInfo failed;
    failed.taskId = InstallWorkerTaskId();
    if (failed.taskId < 100) return;
    failed.state = L"安装失败！";
    failed.percent = -1;
    ::SendMessageW(main, UM_INSTALL_PROGRESS, reinterpret_cast<WPARAM>(&failed), failed.taskId);
}

}  // namespace

void CQelPhoneManagerDlg::StartDeviceListenThread() {
    InitializeCriticalSection(&g_deviceListenLock);
    StartDetachedThread(DeviceListenThreadProc, this);
}

unsigned __stdcall DeviceListenThreadProc(void* param) {
    auto* dialog = static_cast<CQelPhoneManagerDlg*>(param);
    EnterCriticalSection(&g_deviceListenLock);
    std::string serial;
    if (AdbGetDeviceState(0, &serial) == kDeviceNone) dialog->m_connectDlg->ShowWindow(SW_HIDE);
    wdj::usb_engine::StartListenDeviceEvent(OnUsbDeviceEvent, nullptr);
    LeaveCriticalSection(&g_deviceListenLock);
    DeleteCriticalSection(&g_deviceListenLock);
    return 1;
}

LRESULT CQelPhoneManagerDlg::OnDeviceEvent(WPARAM, LPARAM lParam) {
    const std::unique_ptr<UsbDeviceRecord> record(reinterpret_cast<UsbDeviceRecord*>(lParam));
    if (!record) return 0;
    const bool present = record->present != 0, adbReady = record->adbReady != 0;
    if (!present) {
        // Gone at once: a notice that the phone is back, handled before the
        // disconnection below, connects it again instead of being taken for
        // the connection it had.
        g_bDeviceReady = 0;
        PostMessage(UM_DEVICE_DISCONNECTED, 0, 0);
        return 0;
    }
    if (!g_bDeviceReady) m_connectDlg->ShowCentred();
    if (!adbReady) {
        const std::string deviceId = FieldText(record->deviceId);
        wdj::usb_engine::ConnectDevice(deviceId.c_str(), OnUsbConnectDevice, "tobrelin");
        return 0;
    }
    if (g_bDeviceReady) return 1;
    std::wstring name = Utf8ToWide(FieldText(record->name));
    std::string serial = FieldText(record->serial);
    if (name.empty()) {
        std::string adbName;
        if (!IdentifyThroughAdb(serial, adbName)) return 0;
        name = helper.MultiToWide(adbName);
    }
    g_bDeviceReady = 1;
    g_strDeviceName = name.c_str();
    g_strDeviceSerial = helper.MultiToWide(serial);
    PostMessage(UM_DEVICE_CONNECTED, 0, 0);
    return 1;
}

LRESULT CQelPhoneManagerDlg::OnDeviceConnected(WPARAM, LPARAM) {
    StartPhoneInfoThread();
    g_bDeviceReady = 1;
    UpdateConnectionStatus(1, g_strDeviceName);
    m_connectDlg->ShowWindow(SW_HIDE);
    if (!g_bDevicePropsRequested) PostMessage(UM_DEVICE_PROPS, 0, 0);
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnDeviceDisconnected(WPARAM, LPARAM) {
    g_bDeviceReady = 0;
    g_bDevicePropsRequested = 0;
    UpdateConnectionStatus(0, g_strDeviceName);
    SetDevicePages(FALSE, g_pDeviceIdentity);
    m_connectDlg->ShowWindow(SW_HIDE);
    return 0;
}

void CQelPhoneManagerDlg::StartPhoneInfoThread() {
    StartDetachedThread(PhoneInfoThreadProc, this);
}

void CQelPhoneManagerDlg::UpdateConnectionStatus(int connected, const CString& deviceName) {
    g_bPhoneConnected = connected ? 1 : 0;
    dsSetDrawItemVisible(m_hWnd, connected ? 12 : 11, connected ? 12 : 11, 0, 1);
    dsSetDrawItemVisible(m_hWnd, connected ? 11 : 12, connected ? 11 : 12, 1, 1);
    if (connected) {
        dsSetDrawItemValue(m_hWnd, L"connect", (deviceName + L" 已连接").GetString(), 1);
        if (!g_pDeviceIdentity->cpuPlatform.IsEmpty()) PostConnectEvent();
        return;
    }
    dsSetDrawItemValue(m_hWnd, L"connect", L"手机未连接", 1);
    if (m_appList.m_hWnd) m_appList.DeleteAllItems();
    UpdatePhonePanel(0);
    FailRunningInstall(m_hWnd);
    AdbKillServer();
}

void CQelPhoneManagerDlg::ParseUsbDeviceIds(const CString& devicePath, CString& vendorId, CString& productId) {
    std::wstring path = devicePath.GetString();
    std::wstring vendor = vendorId.GetString(), product = productId.GetString();
    ParseUsbIds(path, vendor, product);
    vendorId = vendor.c_str();
    productId = product.c_str();
}
