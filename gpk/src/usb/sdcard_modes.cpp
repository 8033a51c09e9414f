// GetSdcardModes on the PC's own USB tree and drives.
#include "QelGpk.h"
#include "usb/usb_discovery.h"

QELGPK_API int __cdecl GetSdcardModes(QelGpkInstallUnit* unit) {
    return qel_gpk::GetSdcardModesWith(qel_gpk::SystemUsb(), unit);
}
