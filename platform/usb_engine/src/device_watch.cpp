#include "device_watch.h"

#include <cstdlib>
#include <cstring>

namespace usb_engine_impl {

namespace {

const DWORD kLookIntervalMs = 1000;
const DWORD kAdbTimeoutMs = 20000;

// A device list adb has not given by then is given up, its adb ended, and
// the next look asks again (5000 ms; QEL_USB_DEVICES_MS, read at each look).
DWORD DevicesTimeoutMs() {
    wchar_t value[32] = {};
    const DWORD n = GetEnvironmentVariableW(L"QEL_USB_DEVICES_MS", value, 32);
    const int parsed = n > 0 && n < 32 ? _wtoi(value) : 0;
    return parsed > 0 ? static_cast<DWORD>(parsed) : 5000;
}

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~Locked() { LeaveCriticalSection(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring FindAdb() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&FindAdb), &self);
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (!length || length == MAX_PATH) return {};
    const std::wstring folder = FolderOf(path);
    for (const std::wstring& base : {folder, FolderOf(folder)}) {
        std::wstring adb = base + L"\\drv\\qel_adb.exe";
        DWORD attributes = GetFileAttributesW(adb.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return adb;
    }
    return {};
}

std::wstring Widen(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                static_cast<int>(wide.size()));
    wide.resize(n > 0 ? n : 0);
    return wide;
}

std::wstring SerialOption(const std::string& serial) { return L"-s \"" + Widen(serial) + L"\" "; }

bool Same(const wdj::usb_engine::DeviceInfo& a, const wdj::usb_engine::DeviceInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void Trace(const std::string& text) { OutputDebugStringA(("usb_engine: " + text + "\n").c_str()); }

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
      adbPath_(FindAdb()),
      adb_(stop_) {
    InitializeCriticalSection(&lock_);
}

bool DeviceWatch::AddListener(wdj::usb_engine::DeviceEventCallBack onDevice, void* context, HANDLE stopped) {
    Locked locked(lock_);
    listeners_.push_back({onDevice, context, stopped, {}});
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
    Trace(std::string("ConnectDevice ") + deviceId);
    Locked locked(lock_);
    connects_.push_back({Intern(deviceId), onResult, context});
    SetEvent(wake_);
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
        current_.clear();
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
            // What cannot be read now is looked at again next time.
        }
    } while (WaitForMultipleObjects(2, events, FALSE, kLookIntervalMs) != WAIT_OBJECT_0);
}

void DeviceWatch::Look() {
    // A list adb could not give (busy, slow, restarting) says nothing about
    // the phones: taking it for "none" would pull out a phone mid-install.
    // Connect requests wait for a list too; only without adb at all is a
    // phone plainly not reachable.
    std::vector<AdbDevice> seen;
    const bool listed = ListDevices(seen);
    if (!listed && !adbPath_.empty()) return;
    CarryOutConnects(seen);
    if (!listed) return;
    Devices now;
    std::map<std::string, std::string> names;
    for (const AdbDevice& device : seen) {
        std::string name = device.state == "device" ? ReadName(device.serial) : std::string();
        if (!name.empty()) names[device.serial] = name;
        now[device.serial] = MakeDeviceInfo(device, name, true);
    }
    names_.swap(names);  // a phone that went away is asked again when it comes back
    {
        Locked locked(lock_);
        current_.swap(now);
    }
    Deliver();
}

bool DeviceWatch::ListDevices(std::vector<AdbDevice>& devices) {
    if (adbPath_.empty()) return false;
    AdbRun run = adb_.Run(adbPath_, L"devices -l", DevicesTimeoutMs());
    return run.finished && !run.exitCode && ParseDeviceList(run.output, devices);
}

// Once per phone that adb reaches: the name does not change while it stays.
std::string DeviceWatch::ReadName(const std::string& serial) {
    auto known = names_.find(serial);
    if (known != names_.end()) return known->second;
    const std::wstring getprop = SerialOption(serial) + L"shell getprop ro.product.";
    AdbRun manufacturer = adb_.Run(adbPath_, getprop + L"manufacturer", kAdbTimeoutMs);
    AdbRun model = adb_.Run(adbPath_, getprop + L"model", kAdbTimeoutMs);
    if (!manufacturer.finished || manufacturer.exitCode || !model.finished || model.exitCode) return {};
    return names_[serial] = DeviceName(manufacturer.output, model.output);
}

// adb cannot grant itself access: it asks the phone again ("reconnect"),
// and whether the user allows it shows in the next look. A phone still not
// reachable gets the connect result that asks for an action.
void DeviceWatch::CarryOutConnects(const std::vector<AdbDevice>& seen) {
    std::vector<ConnectRequest> requests;
    {
        Locked locked(lock_);
        requests.swap(connects_);
    }
    for (const ConnectRequest& request : requests) {
        bool reachable = false;
        for (const AdbDevice& device : seen) {
            if (device.serial != request.deviceId) continue;
            reachable = device.state == "device";
            if (!reachable) {
                adb_.Run(adbPath_, SerialOption(device.serial) + L"reconnect", kAdbTimeoutMs);
                std::vector<AdbDevice> again;
                ListDevices(again);
                for (const AdbDevice& listed : again) {
                    if (listed.serial == device.serial) reachable = listed.state == "device";
                }
            }
        }
        if (!reachable && request.onResult && !Stopping()) {
            Trace(std::string("connect failed ") + request.deviceId);
            request.onResult(request.deviceId, wdj::usb_engine::kConnectNeedsAction, 0, request.context);
        }
    }
}

bool DeviceWatch::Stopping() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

void DeviceWatch::Deliver() {
    std::vector<Report> due;
    {
        Locked locked(lock_);
        for (Listener& listener : listeners_) {
            for (const auto& device : current_) {
                auto last = listener.reported.find(device.first);
                if (last != listener.reported.end() && Same(last->second, device.second)) continue;
                listener.reported[device.first] = device.second;
                due.push_back({listener.onDevice, listener.context, device.second});
            }
            for (auto last = listener.reported.begin(); last != listener.reported.end();) {
                if (current_.count(last->first)) {
                    ++last;
                    continue;
                }
                wdj::usb_engine::DeviceInfo gone = last->second;
                gone.present = 0;
                gone.adbReady = 0;
                due.push_back({listener.onDevice, listener.context, gone});
                last = listener.reported.erase(last);
            }
        }
    }
    for (const Report& report : due) {
        Trace(std::string("device ") + report.device.deviceId + " present=" + std::to_string(report.device.present) +
              " ready=" + std::to_string(report.device.adbReady));
        report.onDevice(report.device, report.context);
    }
}

const char* DeviceWatch::Intern(const std::string& deviceId) {
    return deviceIds_.insert(deviceId).first->c_str();
}

}  // namespace usb_engine_impl
