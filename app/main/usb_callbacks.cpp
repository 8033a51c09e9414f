// The two call-backs the USB engine calls on its own thread.
#include "main/QelPhoneManagerDlg.h"

#include <cstring>

namespace {

// Copies a text field of the engine's record, terminated within its bounds.
void CopyField(unsigned char* to, const char* from, size_t size) {
    size_t n = 0;
    while (n + 1 < size && from[n]) ++n;
    std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

void __stdcall OnUsbConnectDevice(const char* deviceId, int state, int, void*) {
    if (state == wdj::usb_engine::kConnectNeedsAction) wdj::usb_engine::DoConnectAction(deviceId, 2, 1);
}

// Touches no state of its own: the record goes to the user-interface thread,
// whose handler frees it with delete[].
void __stdcall OnUsbDeviceEvent(wdj::usb_engine::DeviceInfo device, void*) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd) return;
    auto* block = new unsigned char[sizeof(wdj::usb_engine::DeviceInfo)]();
    CopyField(block, device.deviceId, sizeof device.deviceId);
    CopyField(block + 100, device.deviceName, sizeof device.deviceName);
    CopyField(block + 200, device.serialNumber, sizeof device.serialNumber);
    block[260] = device.present;
    block[261] = device.adbReady;
    if (!::PostMessageW(main->m_hWnd, UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(block))) delete[] block;
}
