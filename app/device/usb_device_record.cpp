/*
 * Copies the engine's device description into a zero-filled record, so bytes after each text are
 * 0.
 */
#include "device/usb_device_record.h"

#include <cstring>

namespace {

template <size_t To, size_t From>
void CopyField(char (&to)[To], const char (&from)[From]) {
    // The copy loop is bounded by To alone; this condition also keeps its reads inside the source
    // field, even when that has no terminator.
    static_assert(To <= From, "a field never grows");
    size_t n = 0;
    while (n + 1 < To && from[n]) ++n;
    std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

UsbDeviceRecord DecodeUsbDevice(const wdj::usb_engine::DeviceInfo& device) {
    UsbDeviceRecord record = {};
    CopyField(record.deviceId, device.deviceId);
    CopyField(record.name, device.deviceName);
    CopyField(record.serial, device.serialNumber);
    record.present = device.present;
    record.adbReady = device.adbReady;
    return record;
}
