// The records of the USB walk: answers of the hub I/O controls read at
// their fixed offsets, the kept-device record and the vendor table. Pure,
// so the rules are tested on recorded answers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qel_gpk {

// One Android device found on the USB bus.
struct UsbDeviceRecord {
    int vendorId;
    int productId;
    wchar_t serialNumber[64];
    wchar_t deviceName[128];  // manufacturer text, a blank, product text
};

// What a port's connection information says (its device descriptor starts
// at offset 4).
struct UsbPortConnection {
    bool connected;
    bool isHub;
    int vendorId;
    int productId;
    unsigned char manufacturerIndex;
    unsigned char productIndex;
    unsigned char serialIndex;
};

// Sizes of the I/O control buffers.
constexpr size_t kNodeInformationSize = 76;
constexpr size_t kConnectionInformationSize = 365;
constexpr size_t kConnectionNameSize = 520;
constexpr size_t kRootHubNameSize = 1024;
constexpr size_t kDescriptorRequestSize = 2060;
constexpr size_t kDescriptorAnswerOffset = 12;  // port number, setup packet

// Number of ports in a hub's node information (0 when the answer is short).
int PortCountFromNodeInformation(const unsigned char* answer, size_t size);
bool ParseConnectionInformation(const unsigned char* answer, size_t size, UsbPortConnection& port);

// A string-descriptor request for the port: index 0 with length 4 asks for
// the language list, other indexes with length 255 for a text.
std::vector<unsigned char> StringDescriptorRequest(unsigned long port, unsigned char index,
                                                   unsigned short language, unsigned short length);
// The first language id of an answer, 0 when there is none.
unsigned short LanguageFromDescriptor(const unsigned char* descriptor, size_t size);
// The text of a string descriptor; false when the answer holds none.
bool TextFromDescriptor(const unsigned char* descriptor, size_t size, std::wstring& text);

// A hub or root-hub name answer: the wide name after a header of the given size.
std::wstring NameFromAnswer(const unsigned char* answer, size_t size, size_t headerSize);

// The kept-device rules: a device counts when its serial number is known and
// its vendor is a known Android phone vendor; the name is built from the
// manufacturer and product texts that fit.
bool BuildUsbDeviceRecord(int vendorId, int productId, const std::wstring& serialNumber,
                          const std::wstring& manufacturer, const std::wstring& product, UsbDeviceRecord& record);

// Known Android phone vendors; null for others.
const wchar_t* VendorNameFromId(int vendorId);

// "VID_xxxx&PID_xxxx" with upper-case hex digits.
std::wstring VendorProductText(int vendorId, int productId);
// The WQL query for the USB hub entries of one device.
std::wstring UsbHubSerialQuery(int vendorId, int productId);
// The serial number in a device instance id: the part after its last "\".
std::wstring SerialFromDeviceId(const std::wstring& deviceId);

}  // namespace qel_gpk
