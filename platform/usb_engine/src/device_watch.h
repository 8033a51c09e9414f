// The engine's watcher: one thread that looks at the simulated phone's
// cable state, asks adb whether the phone is reachable when that state
// changes, tells every listener of each change, and carries out connect
// requests. The phone folder is found, when the engine is first used,
// beside the adb double that it runs ("drv\qel_adb.exe" in the engine's
// folder or its parent).
#pragma once

#include "usb_engine.h"

#include "phone_state.h"

#include <windows.h>

#include <memory>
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
    void Log(const std::string& text);
    // Ends every listener; no call-back comes after it returns. Safe in a
    // library's unload: it waits for the thread to leave its work, not for
    // its exit, and the thread keeps the engine loaded until it has exited.
    void Stop();

private:
    struct Listener {
        unsigned id;
        wdj::usb_engine::DeviceEventCallBack onDevice;
        void* context;
        HANDLE stopped;
        bool reported;
        wdj::usb_engine::DeviceInfo last;
    };
    struct ConnectRequest {
        const char* deviceId;  // interned: the engine's pointer stays valid for the process
        wdj::usb_engine::ConnectResultCallBack onResult;
        void* context;
    };

    DeviceWatch();
    static DWORD WINAPI ThreadProc(void* module);
    void Run();
    void Look();
    void CarryOutConnects(const Json::Value& state);
    void Deliver();
    bool AdbReady(const Json::Value& state) const;
    const char* Intern(const std::string& deviceId);

    CRITICAL_SECTION lock_;
    HANDLE wake_;
    HANDLE stop_;
    HANDLE done_;  // set by the thread when it has left its work
    HANDLE thread_ = nullptr;
    std::wstring adbPath_;
    std::unique_ptr<qel_phone::PhoneStore> store_;
    std::vector<Listener> listeners_;
    std::vector<ConnectRequest> connects_;
    std::set<std::string> deviceIds_;
    unsigned nextListenerId_ = 1;
    std::string signature_;
    wdj::usb_engine::DeviceInfo current_{};
};

}  // namespace usb_engine_impl
