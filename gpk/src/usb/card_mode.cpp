// The storage-card mode of the one Android phone on the USB bus: whether it
// shares its card with this PC as a removable drive that answers.
#include "QelGpk.h"
#include "usb/usb_discovery.h"

namespace qel_gpk {

int GetSdcardModesWith(UsbSystem& system, QelGpkInstallUnit* unit) {
    const std::vector<UsbDeviceRecord> devices = CollectUsbDevices(system);
    if (devices.empty()) return 0;
    if (devices.size() == 1 && unit) {
        unit->vendorId = devices[0].vendorId;
        unit->productId = devices[0].productId;
        std::wstring root;
        if (system.FindDeviceDrive(unit->vendorId, unit->productId, root) && !root.empty()) {
            lstrcpynW(unit->drivePath, root.c_str(), MAX_PATH);
            unit->mode = system.GetDiskInformation(root) != 0 ? 1 : 0;
        }
    }
    return 1;
}

}  // namespace qel_gpk
