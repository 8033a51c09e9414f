// The engine's reading of adb's answers, pure: the devices adb lists with
// their states, and the device record made of them.
#pragma once

#include "usb_engine.h"

#include <string>
#include <vector>

namespace usb_engine_impl {

struct AdbDevice {
    std::string serial;
    std::string state;  // "device", "unauthorized", "offline", ...
};

// Reads "devices" and "devices -l" output; banners and errors are skipped.
// False for output without adb's list header: an adb ended before it
// answered (other programs end every adb by name) leaves nothing and exit
// code 0, which tells nothing about the phones.
bool ParseDeviceList(const std::string& output, std::vector<AdbDevice>& devices);
// "manufacturer model" from two getprop answers, each trimmed.
std::string DeviceName(const std::string& manufacturer, const std::string& model);
wdj::usb_engine::DeviceInfo MakeDeviceInfo(const AdbDevice& device, const std::string& name, bool present);

}  // namespace usb_engine_impl
