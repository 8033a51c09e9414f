// USB device discovery and the storage-card mode of a phone. The walk runs
// over `UsbSystem`, the seam to the PC's devices: the system's own opens the
// host controllers, hubs and drives; tests hand in recorded answers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "usb/usb_records.h"

struct QelGpkInstallUnit;

namespace qel_gpk {

class UsbSystem {
public:
    virtual ~UsbSystem() = default;
    // A device path opened for I/O controls (write access, write sharing);
    // INVALID_HANDLE_VALUE when it does not open.
    virtual HANDLE OpenDevice(const std::wstring& path) = 0;
    virtual void CloseDevice(HANDLE device) = 0;
    // One buffered I/O control: the request is in the buffer, the answer
    // replaces it; `returned` is the answer's byte count.
    virtual bool DeviceControl(HANDLE device, DWORD code, unsigned char* buffer, DWORD size, DWORD& returned) = 0;
    // The serial number WMI knows for a device; false when it knows none.
    virtual bool QueryUsbHubSerial(int vendorId, int productId, std::wstring& serial) = 0;
    // The root ("G:\") of the removable drive that belongs to the device.
    virtual bool FindDeviceDrive(int vendorId, int productId, std::wstring& root) = 0;
    // The volume serial number of a drive root, 0 when it is not ready.
    virtual unsigned long GetDiskInformation(const std::wstring& root) = 0;
};

UsbSystem& SystemUsb();

// The Android phones on the USB bus, in the order of the walk.
std::vector<UsbDeviceRecord> CollectUsbDevices(UsbSystem& system);

// GetSdcardModes over the given system.
int GetSdcardModesWith(UsbSystem& system, QelGpkInstallUnit* unit);

}  // namespace qel_gpk
