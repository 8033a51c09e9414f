#include "device_watch.h"

#include "device_record.h"
#include "phone_files.h"
#include "phone_text.h"
#include "process_capture.h"

#include <cstring>

namespace usb_engine_impl {

namespace {

const DWORD kLookIntervalMs = 100;
const DWORD kAdbTimeoutMs = 20000;

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

std::wstring FindAdb() {
    const std::wstring folder = qel_phone::ModuleFolder(reinterpret_cast<const void*>(&FindAdb));
    for (const std::wstring& base : {folder, qel_phone::FolderOf(folder)}) {
        std::wstring path = base + L"\\drv\\qel_adb.exe";
        if (qel_phone::IsFile(path)) return path;
    }
    return {};
}

bool SameReport(const wdj::usb_engine::DeviceInfo& a, const wdj::usb_engine::DeviceInfo& b) {
    return a.present == b.present && a.adbReady == b.adbReady && std::strcmp(a.deviceId, b.deviceId) == 0;
}

}  // namespace

DeviceWatch& DeviceWatch::Instance() {
    // Never destroyed: a library unloaded at process end must not wait for its thread.
    static DeviceWatch* watch = new DeviceWatch;
    return *watch;
}

DeviceWatch::DeviceWatch()
    : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      adbPath_(FindAdb()) {
    InitializeCriticalSection(&lock_);
    std::wstring folder = adbPath_.empty() ? std::wstring() : qel_phone::FindPhoneFolder(qel_phone::FolderOf(adbPath_));
    if (!folder.empty()) store_.reset(new qel_phone::PhoneStore(folder));
}

bool DeviceWatch::AddListener(wdj::usb_engine::DeviceEventCallBack onDevice, void* context, HANDLE stopped) {
    Locked locked(lock_);
    listeners_.push_back({nextListenerId_++, onDevice, context, stopped, false, {}});
    if (!thread_) {
        // The thread's own reference, given back as it exits.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadProc), &self);
        ResetEvent(stop_);
        ResetEvent(done_);
        thread_ = CreateThread(nullptr, 0, ThreadProc, self, 0, nullptr);
        if (!thread_) {
            if (self) FreeLibrary(self);
            listeners_.pop_back();
            return false;
        }
    }
    SetEvent(wake_);
    return true;
}

void DeviceWatch::Connect(const char* deviceId, wdj::usb_engine::ConnectResultCallBack onResult, void* context) {
    Log(std::string("ConnectDevice ") + deviceId);
    Locked locked(lock_);
    connects_.push_back({Intern(deviceId), onResult, context});
    SetEvent(wake_);
}

void DeviceWatch::Log(const std::string& text) {
    if (store_) store_->AppendLog("engine", text);
}

void DeviceWatch::Stop() {
    HANDLE thread;
    std::vector<Listener> ended;
    {
        Locked locked(lock_);
        thread = thread_;
        thread_ = nullptr;
        ended.swap(listeners_);
        connects_.clear();
        signature_.clear();
        SetEvent(stop_);
    }
    // A call-back that stops the engine cannot wait for its own thread. At
    // process exit the thread is gone without setting done_.
    if (thread && GetThreadId(thread) != GetCurrentThreadId()) {
        HANDLE ends[] = {done_, thread};
        WaitForMultipleObjects(2, ends, FALSE, INFINITE);
    }
    if (thread) CloseHandle(thread);
    for (const Listener& listener : ended) {
        if (listener.stopped) SetEvent(listener.stopped);
    }
}

DWORD WINAPI DeviceWatch::ThreadProc(void* module) {
    Instance().Run();
    SetEvent(Instance().done_);
    if (module) FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;
}

void DeviceWatch::Run() {
    HANDLE events[] = {stop_, wake_};
    do {
        try {
            Look();
        } catch (...) {
            // A state that cannot be read is looked at again next time.
        }
    } while (WaitForMultipleObjects(2, events, FALSE, kLookIntervalMs) != WAIT_OBJECT_0);
}

void DeviceWatch::Look() {
    if (!store_) return;
    const Json::Value state = store_->Load();
    const std::string signature = BusSignature(state);
    bool changed;
    {
        Locked locked(lock_);
        changed = signature != signature_;
        signature_ = signature;
    }
    if (changed) {
        const bool present = OnCable(state);
        wdj::usb_engine::DeviceInfo info = MakeDeviceInfo(state, present, present && AdbReady(state));
        Locked locked(lock_);
        current_ = info;
    }
    CarryOutConnects(state);
    Deliver();
}

bool DeviceWatch::AdbReady(const Json::Value& state) const {
    qel_phone::Captured devices = qel_phone::RunCaptured(
        L"\"" + adbPath_ + L"\" devices", kAdbTimeoutMs,
        {qel_phone::FromUtf8(qel_phone::kPhoneCallerVariable) + L"=usb_engine"});
    return AdbListsDevice(devices.out, state["serial"].asString());
}

void DeviceWatch::CarryOutConnects(const Json::Value& state) {
    std::vector<ConnectRequest> requests;
    {
        Locked locked(lock_);
        requests.swap(connects_);
    }
    for (const ConnectRequest& request : requests) {
        bool thisPhone = OnCable(state) && state["usb_id"].asString() == request.deviceId;
        if (thisPhone && state["connect_result"].asString() != "fail") {
            store_->Update([](Json::Value& phone) { phone["usb"] = "ready"; });
            SetEvent(wake_);
        } else if (request.onResult) {
            Log(std::string("connect failed ") + request.deviceId);
            request.onResult(request.deviceId, wdj::usb_engine::kConnectNeedsAction, 0, request.context);
        }
    }
}

void DeviceWatch::Deliver() {
    std::vector<Listener> due;
    wdj::usb_engine::DeviceInfo info;
    {
        Locked locked(lock_);
        info = current_;
        for (Listener& listener : listeners_) {
            bool news = listener.reported ? !SameReport(listener.last, info) : info.present != 0;
            if (!news) continue;
            listener.reported = true;
            listener.last = info;
            due.push_back(listener);
        }
    }
    if (due.empty()) return;
    Log(std::string("device ") + info.deviceId + " present=" + std::to_string(info.present) +
        " ready=" + std::to_string(info.adbReady));
    for (const Listener& listener : due) listener.onDevice(info, listener.context);
}

const char* DeviceWatch::Intern(const std::string& deviceId) {
    return deviceIds_.insert(deviceId).first->c_str();
}

}  // namespace usb_engine_impl
