// The two call-backs the USB engine calls on its own thread.
#include "main/QelPhoneManagerDlg.h"
#include "device/usb_device_record.h"

void __stdcall OnUsbConnectDevice(const char* deviceId, int state, int, void*) {
    if (state == wdj::usb_engine::kConnectNeedsAction) wdj::usb_engine::DoConnectAction(deviceId, 2, 1);
}

// Touches no state of its own: the record goes to the user-interface thread,
// whose handler deletes it.
void __stdcall OnUsbDeviceEvent(wdj::usb_engine::DeviceInfo device, void*) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd) return;
    auto* record = new UsbDeviceRecord(DecodeUsbDevice(device));
    if (!::PostMessageW(main->m_hWnd, UM_DEVICE_EVENT, 0, reinterpret_cast<LPARAM>(record))) delete record;
}
