// The engine's watcher: one thread that asks adb which phones it sees, in
// which state, tells every listener of each change, and carries out connect
// requests. It uses the adb executable the program ships ("drv\qel_adb.exe"
// in the engine's folder or its parent); without one it sees no phone.
#pragma once

#include "usb_engine.h"

#include "adb_process.h"
#include "device_list.h"

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace usb_engine_impl {

class DeviceWatch {
public:
    static DeviceWatch& Instance();

    // stopped (may be null) is signalled when the listener is ended by Stop.
    bool AddListener(wdj::usb_engine::DeviceEventCallBack onDevice, void* context, HANDLE stopped);
    void Connect(const char* deviceId, wdj::usb_engine::ConnectResultCallBack onResult, void* context);
    // Ends every listener; no call-back comes after it returns. Safe in a
    // library's unload: it waits for the thread to leave its work, not for
    // its exit, and the thread keeps the engine loaded until it has exited.
    // A run of adb in hand is ended at once: stopping waits for no adb.
    void Stop();

private:
    typedef std::map<std::string, wdj::usb_engine::DeviceInfo> Devices;  // by device id
    struct Listener {
        wdj::usb_engine::DeviceEventCallBack onDevice;
        void* context;
        HANDLE stopped;
        Devices reported;
    };
    struct ConnectRequest {
        const char* deviceId;  // interned: the engine's pointer stays valid for the process
        wdj::usb_engine::ConnectResultCallBack onResult;
        void* context;
    };
    struct Report {
        wdj::usb_engine::DeviceEventCallBack onDevice;
        void* context;
        wdj::usb_engine::DeviceInfo device;
    };

    DeviceWatch();
    static DWORD WINAPI ThreadProc(void* module);
    void Run();
    void Look();
    // False when adb gave no list; devices is then left as it was.
    bool ListDevices(std::vector<AdbDevice>& devices);
    std::string ReadName(const std::string& serial);
    bool Stopping() const;
    void CarryOutConnects(const std::vector<AdbDevice>& seen);
    void Deliver();
    const char* Intern(const std::string& deviceId);

    CRITICAL_SECTION lock_;
    HANDLE wake_;
    HANDLE stop_;
    HANDLE done_;  // set by the thread when it has left its work
    HANDLE thread_ = nullptr;
    std::wstring adbPath_;
    AdbRunner adb_;  // cancelled by stop_
    std::vector<Listener> listeners_;
    std::vector<ConnectRequest> connects_;
    std::set<std::string> deviceIds_;
    Devices current_;
    std::map<std::string, std::string> names_;  // by serial, read once a phone is ready
};

}  // namespace usb_engine_impl
