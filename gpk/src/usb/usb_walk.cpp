// The walk of the USB tree: host controllers, their root hubs and every hub
// below, keeping the connected Android phones.
#include <list>
#include <string>

#include "core/qel_auto_lock.h"
#include "usb/usb_discovery.h"

#include <winioctl.h>
#include <usbioctl.h>  // needs CTL_CODE of winioctl.h

namespace qel_gpk {
namespace {

constexpr int kHostControllers = 10;
// Two header bytes and one language id.
constexpr unsigned short kLanguageLength = 4;
// The largest length a descriptor's one-byte length field can state.
constexpr unsigned short kTextLength = 255;

// The devices kept by one walk.
class UsbDeviceList {
public:
    void Append(const UsbDeviceRecord& record) {
        qel_auto_lock lock(&counter_);
        records_.push_back(record);
    }
    void Clear() {
        qel_auto_lock lock(&counter_);
        records_.clear();
    }
    std::vector<UsbDeviceRecord> ToArray() const { return std::vector<UsbDeviceRecord>(records_.begin(), records_.end()); }

private:
    std::list<UsbDeviceRecord> records_;
    // The lock word that Append and Clear both hand to qel_auto_lock.
    volatile LONG counter_ = 0;
};

// Walks depth first: controller, root hub, ports, then any hub on a port before the next port. The
// method that opens a handle also closes it, after the walk below it is done. System and list are
// held by reference and must outlive the walk.
class UsbWalk {
public:
    UsbWalk(UsbSystem& system, UsbDeviceList& list) : system_(system), list_(list) {}

    void EnumerateHostControllers() {
        for (int i = 0; i < kHostControllers; ++i) {
            HANDLE controller = system_.OpenDevice(L"\\\\?\\HCD" + std::to_wstring(i));
            // A number without a controller is skipped and doesn't end the scan, so gaps in the
            // numbering do no harm.
            if (controller == INVALID_HANDLE_VALUE) continue;
            const std::wstring rootHub = GetRootHubName(controller);
            // The name comes without a device prefix, which is added for the open; an empty name
            // means the request failed or gave none.
            if (!rootHub.empty()) {
                HANDLE hub = system_.OpenDevice(L"\\\\?\\" + rootHub);
                if (hub != INVALID_HANDLE_VALUE) {
                    EnumerateHub(hub);
                    system_.CloseDevice(hub);
                }
            }
            system_.CloseDevice(controller);
        }
    }

private:
    std::wstring GetRootHubName(HANDLE controller) {
        std::vector<unsigned char> answer(kRootHubNameSize, 0);
        DWORD returned = 0;
        if (!system_.DeviceControl(controller, IOCTL_USB_GET_ROOT_HUB_NAME, answer.data(), kRootHubNameSize,
                                   returned))
            return std::wstring();
        // The name follows a 4-byte length field. The whole buffer is scanned rather than the
        // returned count, and its zero fill ends the name.
        return NameFromAnswer(answer.data(), kRootHubNameSize, 4);
    }

    void EnumerateHub(HANDLE hub) {
        std::vector<unsigned char> node(kNodeInformationSize, 0);
        DWORD returned = 0;
        if (!system_.DeviceControl(hub, IOCTL_USB_GET_NODE_INFORMATION, node.data(), kNodeInformationSize, returned))
            return;
        // Uses the count of bytes really returned, so an answer too short to hold the port count
        // gives 0 and the loop doesn't run.
        const int ports = PortCountFromNodeInformation(node.data(), returned);
        // USB numbers the ports of a hub from 1.
        for (int port = 1; port <= ports; ++port) {
            // A fresh zeroed buffer for each port, since the answer overwrites the request in
            // place.
            std::vector<unsigned char> info(kConnectionInformationSize, 0);
            WritePort(info, (unsigned long)port);
            UsbPortConnection connection;
            // connection has no values until the parse succeeds, so the order of these tests keeps
            // it from being read too early. A port that fails is skipped and its neighbours are
            // still visited.
            if (!system_.DeviceControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info.data(),
                                       kConnectionInformationSize, returned) ||
                !ParseConnectionInformation(info.data(), returned, connection) || !connection.connected)
                continue;
            if (connection.isHub)
                EnumerateChildHub(hub, (unsigned long)port);
            else
                ProcessUsbDevice(hub, (unsigned long)port, connection);
        }
    }

    void EnumerateChildHub(HANDLE hub, unsigned long port) {
        std::vector<unsigned char> answer(kConnectionNameSize, 0);
        WritePort(answer, port);
        DWORD returned = 0;
        if (!system_.DeviceControl(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, answer.data(), kConnectionNameSize,
                                   returned))
            return;
        // Here the header is 8 bytes: the port number and a length field.
        const std::wstring name = NameFromAnswer(answer.data(), kConnectionNameSize, 8);
        if (name.empty()) return;
        HANDLE child = system_.OpenDevice(L"\\\\.\\" + name);
        if (child == INVALID_HANDLE_VALUE) return;
        // Recursion follows the nesting of the hubs; the parent's handle stays open meanwhile, as
        // its remaining ports are still to be read.
        EnumerateHub(child);
        system_.CloseDevice(child);
    }

    void ProcessUsbDevice(HANDLE hub, unsigned long port, const UsbPortConnection& connection) {
        // Read first because each text request below names a language. A failed read gives 0, and
        // the texts are then asked for with 0.
        const unsigned short language = GetStringDescriptorLanguage(hub, port);
        std::wstring serial, manufacturer, product;
        // The WMI look-up runs when the device names a serial string but reading it fails. With
        // index 0 there is no look-up, serial stays empty and BuildUsbDeviceRecord turns the
        // device down.
        if (connection.serialIndex != 0 &&
            !GetStringDescriptor(connection.serialIndex, hub, port, language, serial))
            system_.QueryUsbHubSerial(connection.vendorId, connection.productId, serial);
        // Index 0 means the device has no such text; asking for it would fetch the language list
        // instead. A failed read leaves the text empty, which costs part of the name but not the
        // record.
        if (connection.manufacturerIndex != 0)
            GetStringDescriptor(connection.manufacturerIndex, hub, port, language, manufacturer);
        if (connection.productIndex != 0) GetStringDescriptor(connection.productIndex, hub, port, language, product);
        UsbDeviceRecord record;
        if (BuildUsbDeviceRecord(connection.vendorId, connection.productId, serial, manufacturer, product, record))
            list_.Append(record);
    }

    unsigned short GetStringDescriptorLanguage(HANDLE hub, unsigned long port) {
        std::vector<unsigned char> request = StringDescriptorRequest(port, 0, 0, kLanguageLength);
        DWORD returned = 0;
        // An answer shorter than the request header must be turned away here, because the unsigned
        // subtraction below would wrap to a huge size.
        if (!system_.DeviceControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, request.data(),
                                   kDescriptorRequestSize, returned) ||
            returned < kDescriptorAnswerOffset)
            return 0;
        return LanguageFromDescriptor(request.data() + kDescriptorAnswerOffset, returned - kDescriptorAnswerOffset);
    }

    bool GetStringDescriptor(unsigned char index, HANDLE hub, unsigned long port, unsigned short language,
                             std::wstring& text) {
        std::vector<unsigned char> request = StringDescriptorRequest(port, index, language, kTextLength);
        DWORD returned = 0;
        // The tests run in this order so that the size is subtracted after it is known to reach
        // 12. With 30 bytes returned, 18 remain: two header bytes and up to eight characters.
        return system_.DeviceControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, request.data(),
                                     kDescriptorRequestSize, returned) &&
               returned >= kDescriptorAnswerOffset &&
               TextFromDescriptor(request.data() + kDescriptorAnswerOffset, returned - kDescriptorAnswerOffset,
                                  text);
    }

    // Puts the port number low byte first at the start of a request, so port 3 becomes 03 00 00
    // 00. The buffer needs at least four bytes.
    static void WritePort(std::vector<unsigned char>& buffer, unsigned long port) {
        for (int i = 0; i < 4; ++i) buffer[i] = (unsigned char)(port >> (8 * i));
    }

    UsbSystem& system_;
    UsbDeviceList& list_;
};

}  // namespace

// Runs the whole walk on the calling thread and returns the records in the order they were met;
// the result is empty when no device qualifies.
std::vector<UsbDeviceRecord> CollectUsbDevices(UsbSystem& system) {
    UsbDeviceList list;
    UsbWalk(system, list).EnumerateHostControllers();
    std::vector<UsbDeviceRecord> devices = list.ToArray();
    list.Clear();
    return devices;
}

}  // namespace qel_gpk
