// USB discovery on recorded hub answers: a stand-in system answers the hub
// I/O controls from Windows' own record layouts, so the walk, the kept-device
// rules and the storage-card mode run as on a PC with phones attached.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>
#include <usbioctl.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QelGpk.h"
#include "usb/usb_discovery.h"

using qel_gpk::UsbDeviceRecord;

namespace {

// What one hub port reports. A string index of 0 means that the device has no such string; the
// other indexes are looked up in FakeUsb::strings.
struct FakePort {
    bool connected = true;
    int vendorId = 0, productId = 0;
    unsigned char manufacturer = 0, product = 0, serial = 0;  // string indexes
    std::wstring childHub;                                     // set for a hub
};

// Either a controller or a hub: a rootHub that is not empty makes DeviceControl answer as a
// controller, and the ports are then not looked at.
struct FakeDevice {
    std::wstring rootHub;        // a host controller
    std::vector<FakePort> ports; // a hub
};

// Answers the discovery code from tables that a test fills in beforehand. The two counters record
// what the walk did: how often it fell back to WMI, and whether it closed what it opened.
class FakeUsb : public qel_gpk::UsbSystem {
public:
    std::map<std::wstring, FakeDevice> devices;  // by the path the walk opens
    std::map<int, std::wstring> strings;         // by string index; missing ones fail
    std::wstring wmiSerial;
    int wmiQueries = 0;
    std::wstring driveRoot;
    unsigned long volumeSerial = 0;
    int openHandles = 0;

    HANDLE OpenDevice(const std::wstring& path) override {
        auto it = devices.find(path);
        // A failed open is not counted, so a walk that closed this handle anyway would push
        // openHandles below zero.
        if (it == devices.end()) return INVALID_HANDLE_VALUE;
        ++openHandles;
        // The handle is the address of the map's value. A std::map does not move its elements, so
        // it stays valid as long as the entry is not erased.
        return reinterpret_cast<HANDLE>(&it->second);
    }
    void CloseDevice(HANDLE) override { --openHandles; }

    bool DeviceControl(HANDLE handle, DWORD code, unsigned char* buffer, DWORD size, DWORD& returned) override {
        const FakeDevice& device = *reinterpret_cast<FakeDevice*>(handle);
        // Requests about a port begin with the port number as a ULONG. It is copied out first
        // because the answer is written over the same buffer; for the other requests the value
        // goes unused.
        ULONG port = 0;
        memcpy(&port, buffer, sizeof port);
        // A host controller answers only the root hub's name (its control
        // code is the same number as a hub's node information).
        if (!device.rootHub.empty()) {
            if (code != IOCTL_USB_GET_ROOT_HUB_NAME) return false;
            auto* answer = reinterpret_cast<USB_ROOT_HUB_NAME*>(buffer);
            wcscpy(answer->RootHubName, device.rootHub.c_str());
            returned = size;
            return true;
        }
        switch (code) {
        case IOCTL_USB_GET_NODE_INFORMATION: {
            auto* answer = reinterpret_cast<USB_NODE_INFORMATION*>(buffer);
            answer->NodeType = UsbHub;
            answer->u.HubInformation.HubDescriptor.bNumberOfPorts = (UCHAR)device.ports.size();
            returned = sizeof(USB_NODE_INFORMATION);
            return true;
        }
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION: {
            // USB ports are numbered from 1 and the vector from 0. at() throws on a number outside
            // the hub, so a walk that runs past the reported port count fails the test.
            const FakePort& p = device.ports.at(port - 1);
            auto* answer = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION*>(buffer);
            answer->DeviceDescriptor.idVendor = (USHORT)p.vendorId;
            answer->DeviceDescriptor.idProduct = (USHORT)p.productId;
            answer->DeviceDescriptor.iManufacturer = p.manufacturer;
            answer->DeviceDescriptor.iProduct = p.product;
            answer->DeviceDescriptor.iSerialNumber = p.serial;
            // A port counts as a hub exactly when a child hub's name is set, so the walk knows
            // when to ask for that name.
            answer->DeviceIsHub = !p.childHub.empty();
            answer->ConnectionStatus = p.connected ? DeviceConnected : NoDeviceConnected;
            returned = size;
            return true;
        }
        case IOCTL_USB_GET_NODE_CONNECTION_NAME: {
            auto* answer = reinterpret_cast<USB_NODE_CONNECTION_NAME*>(buffer);
            wcscpy(answer->NodeName, device.ports.at(port - 1).childHub.c_str());
            returned = size;
            return true;
        }
        case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
            auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(buffer);
            // The low byte of wValue is the string index and the high byte the descriptor type.
            const int index = request->SetupPacket.wValue & 0xFF;
            EXPECT_EQ(request->SetupPacket.wValue >> 8, 3);  // string descriptor
            unsigned char* data = request->Data;
            if (index == 0) {
                // Index 0 asks for the list of languages: a length of 4, type 3, then 0x0409 with
                // its low byte first. The walk has to read it from here, since requests for the
                // other strings are expected to carry that language in wIndex.
                const unsigned char english[] = {4, 3, 0x09, 0x04};
                memcpy(data, english, 4);
                returned = offsetof(USB_DESCRIPTOR_REQUEST, Data) + 4;
                return true;
            }
            EXPECT_EQ(request->SetupPacket.wIndex, 0x0409);
            auto it = strings.find(index);
            // This failure is how a test makes a device whose serial index is set but whose serial
            // text cannot be read.
            if (it == strings.end()) return false;
            // The length covers the two header bytes and two bytes per character, so "Google"
            // gives 14. It is a single byte, which limits a string to 126 characters. No
            // terminator is written, so the reader has to go by the length.
            data[0] = (unsigned char)(2 + 2 * it->second.size());
            data[1] = 3;
            memcpy(data + 2, it->second.data(), 2 * it->second.size());
            // The count includes the request header that stands in front of the descriptor in the
            // same buffer.
            returned = offsetof(USB_DESCRIPTOR_REQUEST, Data) + data[0];
            return true;
        }
        }
        return false;
    }

    bool QueryUsbHubSerial(int, int, std::wstring& serial) override {
        // Counted before the outcome is known, so failed queries are included. An empty wmiSerial
        // makes the query fail.
        ++wmiQueries;
        serial = wmiSerial;
        return !serial.empty();
    }
    bool FindDeviceDrive(int, int, std::wstring& root) override {
        root = driveRoot;
        return !root.empty();
    }
    unsigned long GetDiskInformation(const std::wstring&) override { return volumeSerial; }
};

// A connected device with the shared manufacturer and product strings 1 and 2. Whether it passes
// as a phone depends on the vendor number, so the keyboard is made with it too.
FakePort Phone(int vendorId, int productId, unsigned char serialIndex) {
    FakePort p;
    p.vendorId = vendorId;
    p.productId = productId;
    p.manufacturer = 1;
    p.product = 2;
    p.serial = serialIndex;
    return p;
}

// HCD0 is missing; HCD1 has a root hub with a phone, a keyboard with a serial
// number, an empty port and a hub that holds a phone without a serial index.
FakeUsb TreeWithOnePhone() {
    FakeUsb usb;
    usb.strings = {{1, L"Google"}, {2, L"Nexus 4"}, {3, L"0A3B5C"}};
    FakePort keyboard = Phone(0x046D, 0xC31C, 3);
    FakePort empty;
    empty.connected = false;
    FakePort hub;
    hub.childHub = L"USB#HUB2";
    usb.devices[L"\\\\?\\HCD1"].rootHub = L"USB#ROOT_HUB";
    usb.devices[L"\\\\?\\USB#ROOT_HUB"].ports = {Phone(0x18D1, 0x4EE2, 3), keyboard, empty, hub};
    usb.devices[L"\\\\.\\USB#HUB2"].ports = {Phone(0x04E8, 0x6860, 0)};
    return usb;
}

TEST(UsbWalk, KeepsConnectedPhonesOfKnownVendorsWithSerials) {
    FakeUsb usb = TreeWithOnePhone();
    const std::vector<UsbDeviceRecord> found = qel_gpk::CollectUsbDevices(usb);
    // Of the connected devices, the keyboard falls to its vendor number and the phone on the
    // second hub to its missing serial, which leaves one.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].vendorId, 0x18D1);
    EXPECT_EQ(found[0].productId, 0x4EE2);
    EXPECT_STREQ(found[0].serialNumber, L"0A3B5C");
    EXPECT_STREQ(found[0].deviceName, L"Google Nexus 4");
    EXPECT_EQ(usb.wmiQueries, 0);  // a serial index of 0 asks nobody
    // Controller, root hub and child hub have all been closed again.
    EXPECT_EQ(usb.openHandles, 0);
}

TEST(UsbWalk, AsksWmiWhenTheSerialDescriptorFails) {
    FakeUsb usb = TreeWithOnePhone();
    // The serial index stays 3 while its text is gone, so the descriptor request fails and WMI is
    // asked instead.
    usb.strings.erase(3);
    usb.wmiSerial = L"WMI-SERIAL";
    std::vector<UsbDeviceRecord> found = qel_gpk::CollectUsbDevices(usb);
    // A count of 2 also fixes the order: the serial is looked for before the vendor table rejects
    // the keyboard. The phone with serial index 0 adds no query.
    EXPECT_EQ(usb.wmiQueries, 2);  // the keyboard asks too, and stays out
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].serialNumber, L"WMI-SERIAL");

    usb.wmiSerial.clear();
    // When neither source yields a serial, the phone is left out altogether.
    EXPECT_TRUE(qel_gpk::CollectUsbDevices(usb).empty());
}

TEST(UsbRecords, VendorTableAndNameRules) {
    EXPECT_STREQ(qel_gpk::VendorNameFromId(0x18D1), L"Google");
    EXPECT_STREQ(qel_gpk::VendorNameFromId(0x22D9), L"OPPO");
    EXPECT_STREQ(qel_gpk::VendorNameFromId(0x0409), L"Nec");
    EXPECT_STREQ(qel_gpk::VendorNameFromId(0x413C), L"Dell");
    // The table has no entry for this number, which is what keeps the keyboard out of the walks
    // above.
    EXPECT_EQ(qel_gpk::VendorNameFromId(0x046D), nullptr);
    EXPECT_EQ(qel_gpk::VendorNameFromId(0), nullptr);

    UsbDeviceRecord r;
    // Without a serial number no record is built, however good the names are.
    EXPECT_FALSE(qel_gpk::BuildUsbDeviceRecord(0x18D1, 1, L"", L"Google", L"Nexus", r));
    // The name holds 127 characters, so a manufacturer of 127 leaves no room for the separating
    // space.
    ASSERT_TRUE(qel_gpk::BuildUsbDeviceRecord(0x18D1, 1, L"S1", std::wstring(127, L'm'), L"Nexus", r));
    EXPECT_STREQ(r.deviceName, L"Nexus");  // a manufacturer text that fills the name is left out
    // "HTC " takes 4 characters and 4 + 124 = 128 is one too many, so the product is dropped whole
    // and the space stays. With 123 characters the sum is exactly 127 and it fits.
    ASSERT_TRUE(qel_gpk::BuildUsbDeviceRecord(0x18D1, 1, L"S1", L"HTC", std::wstring(124, L'p'), r));
    EXPECT_STREQ(r.deviceName, L"HTC ");  // a product text without room is left out
    ASSERT_TRUE(qel_gpk::BuildUsbDeviceRecord(0x18D1, 1, L"S1", L"HTC", std::wstring(123, L'p'), r));
    EXPECT_EQ(wcslen(r.deviceName), 127u);
}

TEST(UsbRecords, WmiQueryAndDeviceIds) {
    // WQL uses the backslash as an escape, so the query text itself has to contain two for each
    // one in the device ID. The numbers are written as four upper-case hex digits, and the closing
    // % matches whatever serial follows.
    EXPECT_EQ(qel_gpk::UsbHubSerialQuery(0x18d1, 0x4ee2),
              L"Select * from Win32_USBHub where DeviceID like 'USB\\\\VID_18D1&PID_4EE2\\\\%'");
    // The serial is the part after the last backslash of the device ID.
    EXPECT_EQ(qel_gpk::SerialFromDeviceId(L"USB\\VID_18D1&PID_4EE2\\0A3B5C"), L"0A3B5C");
}

TEST(SdcardModes, FillsTheUnitForExactlyOnePhone) {
    // The mode is 1 for a drive with a volume serial, 0 for a drive whose serial reads as 0, and
    // stays -1 when the phone has no drive. Two phones return 1 yet leave the unit untouched, so a
    // result of 1 does not mean that the unit was filled in.
    struct Case {
        const char* what;
        int phones;  // 0, 1 or 2 on the bus
        const wchar_t* drive;
        unsigned long volumeSerial;
        int result, vendorId, mode;
        const wchar_t* drivePath;
    } cases[] = {
        {"card shared as G", 1, L"G:\\", 0x1234, 1, 0x18D1, 1, L"G:\\"},
        {"drive not ready", 1, L"G:\\", 0, 1, 0x18D1, 0, L"G:\\"},
        {"no drive of its own", 1, L"", 0, 1, 0x18D1, -1, L"preset"},
        {"two phones", 2, L"G:\\", 0x1234, 1, -1, -1, L"preset"},
        {"no phone", 0, L"G:\\", 0x1234, 0, -1, -1, L"preset"},
    };
    for (const Case& c : cases) {
        FakeUsb usb = TreeWithOnePhone();
        std::vector<FakePort>& ports = usb.devices[L"\\\\?\\USB#ROOT_HUB"].ports;
        // Giving the phone the keyboard's vendor number takes it out of the result while the port
        // stays occupied. A second phone is added as a fifth port with a listed vendor.
        if (c.phones == 0) ports[0].vendorId = 0x046D;
        if (c.phones == 2) ports.push_back(Phone(0x12D1, 0x1038, 3));
        usb.driveRoot = c.drive;
        usb.volumeSerial = c.volumeSerial;
        // The -1 values and the "preset" path are recognisable, so the checks below can tell a
        // field left alone from one that was written.
        QelGpkInstallUnit unit = {-1, -1, -1, {}};
        wcscpy(unit.drivePath, L"preset");
        EXPECT_EQ(qel_gpk::GetSdcardModesWith(usb, &unit), c.result) << c.what;
        EXPECT_EQ(unit.vendorId, c.vendorId) << c.what;
        EXPECT_EQ(unit.mode, c.mode) << c.what;
        EXPECT_STREQ(unit.drivePath, c.drivePath) << c.what;
    }
}

}  // namespace
