/*
 * Reads the text of adb's device listing into devices and fills the fixed-size records that
 * describe them. ParseDeviceList finds the header and hands each later line to ParseLine, which
 * splits it into serial and state; lines that do not fit are skipped. MakeDeviceInfo then copies a
 * device and its display name into a record.
 */
#include "device_list.h"

#include <cstring>
#include <sstream>

namespace usb_engine_impl {

namespace {

const char* const kStates[] = {"device", "unauthorized", "offline", "authorizing", "connecting",
                               "recovery", "rescue", "sideload", "bootloader", "host", "no"};

bool IsState(const std::string& word) {
    for (const char* state : kStates) {
        if (word == state) return true;
    }
    return false;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    // One place is kept for the terminator: a field of 4 takes "abcdef" as "abc".
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// A serial may hold blanks: the state is the first known state word after
// the first word ("no permissions" reads as the state "no").
bool ParseLine(const std::string& line, AdbDevice& device) {
    size_t tab = line.find('\t');
    // In the tab form the serial is everything before the tab, blanks included, and the state is
    // the first word after it.
    if (tab != std::string::npos) {
        device.serial = line.substr(0, tab);
        std::istringstream rest(line.substr(tab + 1));
        rest >> device.state;
        return !device.serial.empty() && IsState(device.state);
    }
    // For "my phone device usb:1" the word "phone" is no state, "device" is, and the serial
    // becomes "my phone". The search begins after the first blank, so a serial that is itself a
    // state word is not mistaken for one.
    size_t pos = line.find(' ');
    while (pos != std::string::npos) {
        size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = line.find(' ', start);
        std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (IsState(word)) {
            device.serial = Trim(line.substr(0, start));
            device.state = word;
            return !device.serial.empty();
        }
        pos = end;
    }
    return false;
}

}  // namespace

bool ParseDeviceList(const std::string& output, std::vector<AdbDevice>& devices) {
    devices.clear();
    size_t header = output.find("List of devices attached");
    // False means there was no listing at all; a header with no devices below it gives true and an
    // empty list.
    if (header == std::string::npos) return false;
    std::istringstream lines(output.substr(header));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AdbDevice device;
        // Lines starting with '*' are adb's own messages about its server, not devices.
        if (line.empty() || line[0] == '*' || !ParseLine(line, device)) continue;
        devices.push_back(device);
    }
    return true;
}

std::string DeviceName(const std::string& manufacturer, const std::string& model) {
    // The outer trim removes the joining blank when one part is empty: "" and "X1" give "X1", and
    // two empty parts give an empty name.
    return Trim(Trim(manufacturer) + " " + Trim(model));
}

wdj::usb_engine::DeviceInfo MakeDeviceInfo(const AdbDevice& device, const std::string& name, bool present) {
    // Zeroed first, so fields not set below do not hold leftover memory.
    wdj::usb_engine::DeviceInfo info{};
    CopyText(info.deviceId, device.serial);
    CopyText(info.deviceName, name);
    CopyText(info.serialNumber, device.serial);
    info.present = present ? 1 : 0;
    // A device that is present but "unauthorized" or "offline" is listed as not ready.
    info.adbReady = present && device.state == "device" ? 1 : 0;
    return info;
}

}  // namespace usb_engine_impl
