/*
 * Builds the device record, the change signature and the cable answer from one JSON state object,
 * while adb's readiness is read from its list text apart.
 */
#include "device_record.h"

#include <cstring>
#include <sstream>

namespace usb_engine_impl {

namespace {

// Cuts the text so the terminator fits: a 70-byte serial keeps its first 59 bytes in the 60-byte
// serialNumber.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

wdj::usb_engine::DeviceInfo MakeDeviceInfo(const Json::Value& state, bool present, bool adbReady) {
    // Zeroed first, so the bytes behind each terminator are the same in equal records.
    wdj::usb_engine::DeviceInfo info{};
    CopyText(info.deviceId, state["usb_id"].asString());
    CopyText(info.deviceName, state["usb_name"].asString());
    CopyText(info.serialNumber, state["serial"].asString());
    info.present = present ? 1 : 0;
    info.adbReady = adbReady ? 1 : 0;
    return info;
}

bool AdbListsDevice(const std::string& devicesOutput, const std::string& serial) {
    size_t header = devicesOutput.find("List of devices attached");
    if (header == std::string::npos || serial.empty()) return false;
    std::stringstream lines(devicesOutput.substr(header));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The whole line must match, so "unauthorized" or a longer serial ending in this one does
        // not count.
        if (line == serial + "\tdevice") return true;
    }
    return false;
}

std::string BusSignature(const Json::Value& state) {
    return state["usb"].asString() + "|" + state["devices_mode"].asString() + "|" + state["serial"].asString() +
           "|" + state["usb_id"].asString() + "|" + state["usb_name"].asString();
}

// A state without "usb" reads as empty text and counts as on the cable.
bool OnCable(const Json::Value& state) { return state["usb"].asString() != "unplugged"; }

}  // namespace usb_engine_impl
