// One phone as the USB engine tells of it, in the form the main window gets
// it with UM_DEVICE_EVENT (a heap record its handler deletes). The fields
// keep the engine's 262-byte layout; every text ends within its field.
#pragma once

#include "usb_engine.h"

#include <string>

#pragma pack(push, 1)
struct UsbDeviceRecord {
    char deviceId[100];
    char name[100];  // UTF-8; may be empty
    char serial[60];
    unsigned char present;   // nonzero while the phone is on the cable
    unsigned char adbReady;  // nonzero while adb reaches it
};
#pragma pack(pop)
static_assert(sizeof(UsbDeviceRecord) == 262, "the device record is 262 bytes");

// The engine's record with each text cut to its field, terminator included.
UsbDeviceRecord DecodeUsbDevice(const wdj::usb_engine::DeviceInfo& device);

// A text field up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::string(field, n);
}
