// The exported functions: thin, and no exception leaves them.
#include "usb_engine.h"

#include "device_watch.h"

using usb_engine_impl::DeviceWatch;

namespace wdj {
namespace usb_engine {

namespace {

// A body that throws gives 0, the same answer as a refused request, so callers cannot tell the two
// apart.
template <typename Body>
int Guarded(Body body) {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace

int __stdcall StartListenDeviceEvent(DeviceEventCallBack onDevice, void* context) {
    return Guarded([&] {
        if (!onDevice) return 0;
        HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stopped) return 0;
        if (DeviceWatch::Instance().AddListener(onDevice, context, stopped)) {
            // Holds the caller's thread until Stop ends this listener. Stop signals the event only
            // after the watcher's thread has left its work, unless a call-back on that thread
            // called Stop. The handle must stay open until then, since the listener entry refers
            // to it.
            WaitForSingleObject(stopped, INFINITE);
            CloseHandle(stopped);
            return 1;
        }
        // A failed AddListener has taken its entry out again, so nothing else holds the handle.
        CloseHandle(stopped);
        return 0;
    });
}

int __stdcall StartListenDeviceEvent(DeviceEventCallBack onDevice, TaskEventCallBack, void* context) {
    // With no event to signal, nobody waits; the task call-back is dropped here.
    return Guarded([&] { return onDevice && DeviceWatch::Instance().AddListener(onDevice, context, nullptr) ? 1 : 0; });
}

int __stdcall StopListenDeviceEvent() {
    return Guarded([] {
        DeviceWatch::Instance().Stop();
        return 1;
    });
}

int __stdcall ConnectDevice(const char* deviceId, ConnectResultCallBack onResult, const char* context) {
    // The empty client name selects the four-argument overload; the context pointer passes through
    // unread and comes back in onResult.
    return ConnectDevice(deviceId, onResult, "", const_cast<char*>(context));
}

int __stdcall ConnectDevice(const char* deviceId, ConnectResultCallBack onResult, const char*, void* context) {
    return Guarded([&] {
        if (!deviceId) return 0;
        // Only queues the request: 1 does not mean connected. The watcher's thread, started by the
        // first listener, carries it out, and Stop drops what is still queued.
        DeviceWatch::Instance().Connect(deviceId, onResult, context);
        return 1;
    });
}

int __stdcall DoConnectAction(const char* deviceId, int action, int option) {
    return Guarded([&] {
        // The user answers on the phone; adb has nothing to do until then.
        OutputDebugStringA((std::string("usb_engine: DoConnectAction ") + (deviceId ? deviceId : "(null)") + " " +
                            std::to_string(action) + " " + std::to_string(option) + "\n").c_str());
        return 1;
    });
}

int __stdcall PushFile(const char*, const wchar_t*, const wchar_t*, void*) { return 0; }
int __stdcall DownloadAndPushFile(const char*, const wchar_t*, const wchar_t*, void*) { return 0; }
int __stdcall InstallApk(const char*, const wchar_t*, int, void*) { return 0; }
int __stdcall DownloadAndInstallApk(const char*, const wchar_t*, int, void*) { return 0; }

}  // namespace usb_engine
}  // namespace wdj
