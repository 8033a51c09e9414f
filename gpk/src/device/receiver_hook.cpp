// The receiver hook: one window of the host gets the library's device
// notice and the network library's app-update notices.
#include "QelGpk.h"
#include "core/settings.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"

#include <atomic>

namespace {

std::atomic<HWND> g_receiver{nullptr};
std::atomic<unsigned> g_deviceMessage{0};
std::atomic<unsigned> g_appUpdateMessage{0};

}  // namespace

QELGPK_API int __cdecl RegisterReceiverHook(void* window) {
    if (!window || g_receiver) return 0;
    g_receiver = static_cast<HWND>(window);
    g_deviceMessage = UM_RECEIVER_DEVICE;
    g_appUpdateMessage = UM_RECEIVER_APP_UPDATE;
    return 1;
}

QELGPK_API void __cdecl UnRegisterReceiverHook() {
    g_receiver = nullptr;
    g_deviceMessage = 0;
    g_appUpdateMessage = 0;
}

QELGPK_API HWND __cdecl GetMessageReceiver() { return g_receiver; }

QELGPK_API unsigned __cdecl GetApkUpdateMessage() { return g_appUpdateMessage; }

// Holds the adb busy flag for as long as it waits: other commands first
// wait their rounds, then run beside it.
QELGPK_API int __cdecl QelWaitForDevice(void*) {
    int errorClass = qel_gpk::kAdbOk;
    std::string output;
    const int started = qel_gpk::ExecuteAdbCommand(qel_gpk::AdbCommandLine(L" wait-for-device"), errorClass, output,
                                                   qel_gpk::kNoIdleTimeout);
    if (!started || errorClass != qel_gpk::kAdbOk) return 0;
    const HWND receiver = g_receiver;
    const unsigned message = g_deviceMessage;
    if (receiver && message) PostMessageW(receiver, message, 0, 0);
    return 1;
}
