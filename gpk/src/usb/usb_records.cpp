/*
 * Turns the raw byte answers of USB hub I/O controls into port facts and texts, and applies the
 * rules that decide which device becomes a record. The functions share no mutable state, just
 * fixed offsets and a constant vendor table. The language id read from descriptor 0 goes into the
 * later text requests, and the texts they yield end in BuildUsbDeviceRecord. When a serial number
 * can't be read that way, the query text and the device-id cut at the end serve a look-up by
 * vendor and product instead.
 */
#include "usb/usb_records.h"

#include <cwchar>

namespace qel_gpk {
namespace {

constexpr size_t kPortCountOffset = 6;
// The connection information is byte-packed, so an offset is 4 plus the field's place in the
// device descriptor: the vendor id at 8 gives 12, the serial index at 16 gives 20.
constexpr size_t kVendorOffset = 12;
constexpr size_t kProductOffset = 14;
constexpr size_t kManufacturerIndexOffset = 18;
constexpr size_t kProductIndexOffset = 19;
constexpr size_t kSerialIndexOffset = 20;
constexpr size_t kIsHubOffset = 24;
constexpr size_t kConnectionStatusOffset = 31;
constexpr unsigned long kDeviceConnected = 1;

// Both widths must equal the array sizes in UsbDeviceRecord, because CopyCut writes up to that
// many characters.
constexpr size_t kSerialChars = 64;
constexpr size_t kNameChars = 128;

struct Vendor {
    int id;
    const wchar_t* name;
};

// A vendor id that is not listed here makes BuildUsbDeviceRecord reject the device.
const Vendor kVendors[] = {
    {0x0409, L"Nec"},        {0x0471, L"Pholips"},     {0x0482, L"Kyocera"},       {0x0489, L"Foxconn"},
    {0x04DA, L"PMC-Sierra"}, {0x04DD, L"Sharp"},       {0x04E8, L"Samsung"},       {0x0502, L"Acer"},
    {0x0525, L"Ktouch"},     {0x05C6, L"Qualcomm"},    {0x091E, L"Garmin-Asus"},   {0x0930, L"Toshiba"},
    {0x0955, L"Nvidia"},     {0x0B05, L"ASUS"},        {0x0BB4, L"HTC"},           {0x0FCE, L"Sony Ericsson"},
    {0x1004, L"LG"},         {0x109B, L"Hisense"},     {0x10A9, L"Pantech"},       {0x1219, L"Unknow"},
    {0x12D1, L"Huawei"},     {0x15A2, L"Synrgic"},     {0x17EF, L"Lenovo"},        {0x18D1, L"Google"},
    {0x19D2, L"ZTE"},        {0x1D91, L"U9"},          {0x1E0E, L"Android"},       {0x1EBF, L"Coolpad"},
    {0x1F53, L"SK"},         {0x2080, L"Nook"},        {0x2207, L"Acho"},          {0x22B8, L"Motorola"},
    {0x22D9, L"OPPO"},       {0x23E6, L"Coolpad"},     {0x24E3, L"Taobao"},        {0x250E, L"MOPS"},
    {0x267A, L"NEO NS"},     {0x413C, L"Dell"},
};

// Joins single bytes, low byte first, so p needs no alignment: D1 18 gives 0x18D1. The caller
// checks the bounds.
unsigned short Read16(const unsigned char* p) { return (unsigned short)(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift; as a signed int, a top byte of 0x80 or more would run
// into the sign bit.
unsigned long Read32(const unsigned char* p) {
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) |
           ((unsigned long)p[3] << 24);
}

// Fills a fixed field and terminates it. A text of 64 characters in a field of 64 keeps its first
// 63; width must be at least 1.
void CopyCut(wchar_t* field, size_t width, const std::wstring& text) {
    size_t n = text.size() < width ? text.size() : width - 1;
    wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

}  // namespace

int PortCountFromNodeInformation(const unsigned char* answer, size_t size) {
    return size > kPortCountOffset ? answer[kPortCountOffset] : 0;
}

bool ParseConnectionInformation(const unsigned char* answer, size_t size, UsbPortConnection& port) {
    // The status is the last field read, so 35 bytes cover every other offset too. A shorter
    // answer leaves port untouched.
    if (size < kConnectionStatusOffset + 4) return false;
    port.connected = Read32(answer + kConnectionStatusOffset) == kDeviceConnected;
    port.isHub = answer[kIsHubOffset] != 0;
    port.vendorId = Read16(answer + kVendorOffset);
    port.productId = Read16(answer + kProductOffset);
    port.manufacturerIndex = answer[kManufacturerIndexOffset];
    port.productIndex = answer[kProductIndexOffset];
    port.serialIndex = answer[kSerialIndexOffset];
    return true;
}

std::vector<unsigned char> StringDescriptorRequest(unsigned long port, unsigned char index,
                                                   unsigned short language, unsigned short length) {
    // The buffer has its full size from the start because the walk passes it for input and output
    // alike; the answer is read back from it.
    std::vector<unsigned char> request(kDescriptorRequestSize, 0);
    // Descriptor type 3 (string) sits in the high byte and the index in the low one: index 2 gives
    // 0x0302, sent as 02 03.
    const unsigned short value = (unsigned short)(0x0300 + index);
    for (int i = 0; i < 4; ++i) request[i] = (unsigned char)(port >> (8 * i));
    request[4] = 0x80;  // device to host, standard, device
    request[5] = 6;     // GET_DESCRIPTOR
    request[6] = (unsigned char)(value & 0xFF);
    request[7] = (unsigned char)(value >> 8);
    request[8] = (unsigned char)(language & 0xFF);
    request[9] = (unsigned char)(language >> 8);
    request[10] = (unsigned char)(length & 0xFF);
    request[11] = (unsigned char)(length >> 8);
    return request;
}

unsigned short LanguageFromDescriptor(const unsigned char* descriptor, size_t size) {
    // Both the received size and the descriptor's own length byte must cover the two header bytes
    // and one id.
    return size >= 4 && descriptor[0] >= 4 ? Read16(descriptor + 2) : 0;
}

bool TextFromDescriptor(const unsigned char* descriptor, size_t size, std::wstring& text) {
    if (size < 2) return false;
    // Takes the smaller of the stated and the received length. A stated 10 with 8 bytes received
    // reads the units at 2, 4 and 6, so three characters.
    const size_t length = descriptor[0] < size ? descriptor[0] : size;
    text.clear();
    for (size_t i = 2; i + 1 < length; i += 2) {
        const wchar_t c = (wchar_t)Read16(descriptor + i);
        if (c == L'\0') break;
        text += c;
    }
    return true;
}

std::wstring NameFromAnswer(const unsigned char* answer, size_t size, size_t headerSize) {
    std::wstring name;
    // Ends at the first zero unit or at the end of the buffer; an odd last byte is ignored.
    for (size_t i = headerSize; i + 1 < size; i += 2) {
        const wchar_t c = (wchar_t)Read16(answer + i);
        if (c == L'\0') break;
        name += c;
    }
    return name;
}

bool BuildUsbDeviceRecord(int vendorId, int productId, const std::wstring& serialNumber,
                          const std::wstring& manufacturer, const std::wstring& product, UsbDeviceRecord& record) {
    if (serialNumber.empty() || !VendorNameFromId(vendorId)) return false;
    record = UsbDeviceRecord();
    record.vendorId = vendorId;
    record.productId = productId;
    CopyCut(record.serialNumber, kSerialChars, serialNumber);
    std::wstring name;
    // A text that doesn't fit is left out whole, not cut. At most 126 characters pass, which with
    // the blank and the terminator fill the 128.
    if (!manufacturer.empty() && manufacturer.size() < kNameChars - 1) name = manufacturer + L" ";
    // After "Samsung " (8 characters) a product of up to 119 still fits: 127 and the terminator.
    if (!product.empty() && product.size() < kNameChars - name.size()) name += product;
    CopyCut(record.deviceName, kNameChars, name);
    return true;
}

const wchar_t* VendorNameFromId(int vendorId) {
    for (const Vendor& vendor : kVendors)
        if (vendor.id == vendorId) return vendor.name;
    return nullptr;
}

std::wstring VendorProductText(int vendorId, int productId) {
    wchar_t text[32];
    // The masks hold each id to four digits, so the text has 17 characters and fits the buffer, as
    // in VID_04E8&PID_6860.
    swprintf(text, 32, L"VID_%04X&PID_%04X", vendorId & 0xFFFF, productId & 0xFFFF);
    return text;
}

std::wstring UsbHubSerialQuery(int vendorId, int productId) {
    // WQL escapes the backslash itself; "%" is the LIKE wildcard.
    return L"Select * from Win32_USBHub where DeviceID like 'USB\\\\" + VendorProductText(vendorId, productId) +
           L"\\\\%'";
}

std::wstring SerialFromDeviceId(const std::wstring& deviceId) {
    const size_t slash = deviceId.rfind(L'\\');
    // USB\VID_04E8&PID_6860\ABC123 gives ABC123; an id without a backslash comes back whole.
    return slash == std::wstring::npos ? deviceId : deviceId.substr(slash + 1);
}

}  // namespace qel_gpk
