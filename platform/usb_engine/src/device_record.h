// The engine's view of the simulated phone, pure: the device record it
// reports, whether adb's device list shows the phone ready, and what of
// the phone's state calls for a new look.
#pragma once

#include "usb_engine.h"

#include <json/json.h>

#include <string>

namespace usb_engine_impl {

wdj::usb_engine::DeviceInfo MakeDeviceInfo(const Json::Value& state, bool present, bool adbReady);
// True when " devices" lists the serial in state "device".
bool AdbListsDevice(const std::string& devicesOutput, const std::string& serial);
// Changes when the cable, adb's view or the phone's identity change.
std::string BusSignature(const Json::Value& state);
bool OnCable(const Json::Value& state);

}  // namespace usb_engine_impl
