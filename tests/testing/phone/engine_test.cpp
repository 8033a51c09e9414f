// Our USB engine in a test host: the main program's interface linked at
// load time, the package library's bound by name from the "wdj" copy, both
// reporting what the adb double lists of the simulated phone.
#include "usb_engine.h"

#include "device_list.h"
#include "phone_fixture.h"

#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

using namespace wdj::usb_engine;

namespace {

const DWORD kEventTimeoutMs = 20000;
// The engine's own bounds: a look each second, a device list given up after
// QEL_USB_DEVICES_MS (5 s by default).
const DWORD kLookIntervalMs = 1000;
const DWORD kDevicesDefaultMs = 5000;

// What the engine's call-backs deliver, waited for as they arrive.
template <typename T>
class Arrivals {
public:
    void Push(const T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        arrived_.notify_all();
    }
    bool Next(T& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(kEventTimeoutMs), [&] { return !items_.empty(); })) {
            return false;
        }
        item = items_.front();
        items_.pop_front();
        return true;
    }
    bool TryNext(T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return false;
        item = items_.front();
        items_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> items_;
};

struct ConnectResult {
    const char* deviceId;
    int state;
    void* context;
};

void __stdcall OnDevice(DeviceInfo device, void* context) {
    static_cast<Arrivals<DeviceInfo>*>(context)->Push(device);
}

void __stdcall OnConnect(const char* deviceId, int state, int, void* context) {
    static_cast<Arrivals<ConnectResult>*>(context)->Push({deviceId, state, context});
}

// The main program's context is a text: the simulated user allows access,
// so no connect result is due.
void __stdcall OnAllowedConnect(const char*, int state, int, void*) { ADD_FAILURE() << "connect result " << state; }

void __stdcall OnTask(const char*, int, int, int, void*) { ADD_FAILURE() << "no engine task runs"; }

template <typename Func>
Func As(FARPROC proc) {
    return reinterpret_cast<Func>(reinterpret_cast<void*>(proc));
}

void Control(const wchar_t* command) { EXPECT_EQ(0u, RunTool(L"qel_phonectl.exe", command).exitCode) << command; }

const char kSerial[] = "4df1e80e3cd26ff3";

std::string Describe(const char* id, int present, int adbReady, const char* name, const char* serial) {
    return std::string(id) + " present=" + std::to_string(present) + " ready=" + std::to_string(adbReady) +
           " name=\"" + name + "\" serial=" + serial;
}

// The next event, whole in one text: a failure shows which device came and
// how, and the events queued behind it.
void ExpectDevice(Arrivals<DeviceInfo>& events, int present, int adbReady, const char* name,
                  const char* serial = kSerial) {
    DeviceInfo device{};
    ASSERT_TRUE(events.Next(device)) << "no device event";
    const std::string came =
        Describe(device.deviceId, device.present, device.adbReady, device.deviceName, device.serialNumber);
    if (came == Describe(serial, present, adbReady, name, serial)) return;
    std::string behind;
    for (DeviceInfo next{}; events.TryNext(next);)
        behind += "; then " + Describe(next.deviceId, next.present, next.adbReady, next.deviceName, next.serialNumber);
    ADD_FAILURE() << "expected " << Describe(serial, present, adbReady, name, serial) << "; came " << came << behind;
}

bool LogHas(const PhoneFolder& phone, const std::string& text) {
    for (const std::string& line : phone.LogLines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

struct BoundEngine {
    HMODULE module = nullptr;
    StartListenDeviceEventFunc start = nullptr;
    StopListenDeviceEventFunc stop = nullptr;
    ConnectDeviceFunc connect = nullptr;
    DoConnectActionFunc action = nullptr;

    explicit BoundEngine(const std::wstring& path) : module(LoadLibraryW(path.c_str())) {
        if (!module) return;
        FARPROC bound[kBoundFunctionCount];
        for (int i = 0; i < kBoundFunctionCount; ++i) {
            bound[i] = GetProcAddress(module, kBoundExportNames[i]);
            EXPECT_NE(nullptr, bound[i]) << kBoundExportNames[i];
        }
        start = As<StartListenDeviceEventFunc>(bound[kStartListenDeviceEvent]);
        stop = As<StopListenDeviceEventFunc>(bound[kStopListenDeviceEvent]);
        connect = As<ConnectDeviceFunc>(bound[kConnectDevice]);
        action = As<DoConnectActionFunc>(bound[kDoConnectAction]);
    }
    ~BoundEngine() {
        if (module) FreeLibrary(module);
    }
};

// QEL_USB_DEVICES_MS for one test.
class DevicesBound {
public:
    explicit DevicesBound(DWORD ms) { SetEnvironmentVariableW(L"QEL_USB_DEVICES_MS", std::to_wstring(ms).c_str()); }
    ~DevicesBound() { SetEnvironmentVariableW(L"QEL_USB_DEVICES_MS", nullptr); }
};

// Whether the engine's stop returns within ms; waits for it either way.
bool StopsWithin(StopListenDeviceEventFunc stop, DWORD ms) {
    std::future<int> stopped = std::async(std::launch::async, stop);
    const bool inTime = stopped.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    EXPECT_EQ(1, stopped.get());
    return inTime;
}

// The slot through which a loaded module calls one function it imports by name.
FARPROC* ImportSlot(HMODULE module, const char* library, const char* name) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(byName->Name, name) == 0) return reinterpret_cast<FARPROC*>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void PutSlot(FARPROC* slot, FARPROC value) {
    DWORD was = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, was, &was);
}

// An engine's process starts of "devices -l" that never return while it
// lasts (then they fail); its other starts are the system's. Under Wine a
// start returns once the child's loader has reported in, before any code of
// the child runs, so no adb double can hold it: the start itself is held.
class HeldDeviceListStarts {
public:
    explicit HeldDeviceListStarts(HMODULE engine) : slot_(ImportSlot(engine, "kernel32.dll", "CreateProcessW")) {
        if (!slot_) return;
        for (HANDLE event : {held_, doubled_, release_}) ResetEvent(event);
        system_ = reinterpret_cast<decltype(&CreateProcessW)>(reinterpret_cast<void*>(*slot_));
        PutSlot(slot_, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&Start)));
    }
    ~HeldDeviceListStarts() {
        if (slot_) PutSlot(slot_, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(system_)));
        SetEvent(release_);
    }
    bool Patched() const { return slot_ != nullptr; }
    // A start is held.
    bool WaitHeld(DWORD ms) const { return WaitForSingleObject(held_, ms) == WAIT_OBJECT_0; }
    // A start began while another was held.
    bool WaitDoubled(DWORD ms) const { return WaitForSingleObject(doubled_, ms) == WAIT_OBJECT_0; }

private:
    static BOOL WINAPI Start(LPCWSTR application, LPWSTR command, LPSECURITY_ATTRIBUTES processAttributes,
                             LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment,
                             LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process) {
        if (!command || !std::wcsstr(command, L"devices -l")) {
            return system_(application, command, processAttributes, threadAttributes, inherit, flags, environment,
                           folder, startup, process);
        }
        if (InterlockedIncrement(&holding_) > 1) SetEvent(doubled_);
        SetEvent(held_);
        WaitForSingleObject(release_, INFINITE);
        InterlockedDecrement(&holding_);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    FARPROC* slot_;
    static inline decltype(&CreateProcessW) system_ = nullptr;
    static inline LONG holding_ = 0;
    static inline HANDLE held_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static inline HANDLE doubled_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static inline HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

}  // namespace

TEST(UsbEngine, MainProgramInterfaceReportsPlugAuthorisedUnplug) {
    PhoneFolder phone;
    Arrivals<DeviceInfo> events;
    int listened = 0;
    std::thread listener([&] { listened = StartListenDeviceEvent(OnDevice, &events); });

    Control(L" plug");  // adb lists it "unauthorized"
    ExpectDevice(events, 1, 0, "");
    EXPECT_EQ(1, ConnectDevice(kSerial, OnAllowedConnect, "tobrelin"));
    ExpectDevice(events, 1, 1, "samsung GT-I9300");
    Control(L" unplug");
    ExpectDevice(events, 0, 0, "samsung GT-I9300");

    EXPECT_EQ(1, StopListenDeviceEvent());
    listener.join();
    EXPECT_EQ(1, listened);
    EXPECT_TRUE(LogHas(phone, "\tadb\tdevices -l"));
    EXPECT_TRUE(LogHas(phone, "\tadb\t-s 4df1e80e3cd26ff3 reconnect"));
    EXPECT_TRUE(LogHas(phone, "\tadb\t-s 4df1e80e3cd26ff3 shell getprop ro.product.model"));
}

TEST(UsbEngine, PackageLibraryInterfaceBoundByName) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
    ASSERT_NE(nullptr, engine.module);

    Arrivals<DeviceInfo> events;
    Arrivals<ConnectResult> connects;
    EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));  // returns at once
    ExpectDevice(events, 1, 1, "samsung GT-I9300");

    // The user refuses adb on the phone: the engine asks for an action.
    phone.Set("connect_result", "\"fail\"");
    Control(L" plug");
    ExpectDevice(events, 1, 0, "");
    EXPECT_EQ(1, engine.connect(kSerial, OnConnect, "Tobrelin", &connects));
    ConnectResult result{};
    ASSERT_TRUE(connects.Next(result));
    EXPECT_EQ(kConnectNeedsAction, result.state);
    EXPECT_EQ(&connects, result.context);
    EXPECT_EQ(1, engine.action(result.deviceId, 2, 4));
    // The engine's id outlives the call-back: the package library hands it on to another thread.
    EXPECT_STREQ(kSerial, result.deviceId);
    Control(L" unplug");
    ExpectDevice(events, 0, 0, "");

    EXPECT_EQ(1, engine.stop());
}

TEST(UsbEngine, ReportsEveryPhoneAdbLists) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    phone.Set("devices_mode", "\"two\"");
    BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
    ASSERT_NE(nullptr, engine.module);
    Arrivals<DeviceInfo> events;
    EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
    ExpectDevice(events, 1, 1, "samsung GT-I9300");
    ExpectDevice(events, 1, 1, "samsung GT-I9300", "emulator-5554");

    phone.Set("devices_mode", "\"normal\"");
    ExpectDevice(events, 0, 0, "samsung GT-I9300", "emulator-5554");
    EXPECT_EQ(1, engine.stop());
}

// A failing adb, or one ended before it answered (the main program ends
// every adb by name: exit code 0, nothing printed), gives no list: the phone
// is neither gone nor changed.
TEST(UsbEngine, AListAdbCannotGiveKeepsThePhone) {
    const struct {
        const char* key;
        const char* value;
        const char* cleared;
    } cases[] = {{"devices_mode", "\"daemon_fails\"", "\"normal\""},
                 {"faults/-", R"({"match":"devices -l","stdout":"","times":1000})", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PhoneFolder phone;
        phone.Set("usb", "\"ready\"");
        BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
        ASSERT_NE(nullptr, engine.module);
        Arrivals<DeviceInfo> events;
        EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
        ExpectDevice(events, 1, 1, "samsung GT-I9300");

        phone.Set(c.key, c.value);
        const auto looks = [&] {
            size_t n = 0;
            for (const std::string& line : phone.LogLines()) n += line.find("\tadb\tdevices -l") != std::string::npos;
            return n;
        };
        const size_t before = looks();
        const ULONGLONG deadline = GetTickCount64() + kEventTimeoutMs;
        while (looks() < before + 2 && GetTickCount64() < deadline) Sleep(50);
        ASSERT_GE(looks(), before + 2);
        DeviceInfo none{};
        EXPECT_FALSE(events.TryNext(none)) << "a gone or changed phone: present=" << int(none.present);

        if (c.cleared) phone.Set(c.key, c.cleared);
        phone.Set("faults", "[]");
        phone.Set("usb", "\"unplugged\"");
        ExpectDevice(events, 0, 0, "samsung GT-I9300");
        EXPECT_EQ(1, engine.stop());
    }
}

// A started adb that never answers (under Wine, one whose first thread never
// runs) is ended at its time-out, and the next look finds the phone. The
// engine's own bound: on a loaded machine a shorter one also ends the adb
// doubles that do answer.
TEST(UsbEngine, AnAdbThatNeverAnswersHoldsNoLookBack) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    phone.Set("faults/-", R"({"match":"devices -l","silent_ms":600000})");
    BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
    ASSERT_NE(nullptr, engine.module);
    Arrivals<DeviceInfo> events;
    EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
    ExpectDevice(events, 1, 1, "samsung GT-I9300");
    EXPECT_EQ(1, engine.stop());
    EXPECT_TRUE(qel_test::ChildrenEnd(L"qel_adb.exe", kEventTimeoutMs)) << "the silent adb is left running";
}

// A start of "devices -l" that never returns is one look still running:
// later looks wait for it instead of starting beside it, and a stop does not
// wait for it.
TEST(UsbEngine, AStartThatNeverReturnsIsOneLookAndHoldsNoStop) {
    const DWORD devicesMs = 1000;
    DevicesBound bound(devicesMs);
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
    ASSERT_NE(nullptr, engine.module);
    HeldDeviceListStarts starts(engine.module);
    ASSERT_TRUE(starts.Patched());
    Arrivals<DeviceInfo> events;
    EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
    ASSERT_TRUE(starts.WaitHeld(kEventTimeoutMs));

    const int looks = 3;
    EXPECT_FALSE(starts.WaitDoubled(looks * (devicesMs + kLookIntervalMs))) << "a look started beside a running one";
    EXPECT_TRUE(StopsWithin(engine.stop, devicesMs));
    DeviceInfo none{};
    EXPECT_FALSE(events.TryNext(none));
}

// Reading a phone's name or asking adb to reconnect: an adb that does not
// answer holds a stop no longer than a device list would, and is ended.
TEST(UsbEngine, AStopEndsTheAdbItWaitsFor) {
    const struct {
        const char* usb;
        const char* silent;  // the adb call that never answers
    } cases[] = {{"ready", "shell getprop"}, {"plugged", "reconnect"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silent);
        PhoneFolder phone;
        phone.Set("usb", std::string("\"") + c.usb + "\"");
        phone.Set("faults/-", std::string(R"({"silent_ms":600000,"match":")") + c.silent + "\"}");
        phone.Set("connect_result", "\"fail\"");
        BoundEngine engine(qel_test::BesideTest(L"wdj\\usb_engine.dll"));
        ASSERT_NE(nullptr, engine.module);
        Arrivals<DeviceInfo> events;
        Arrivals<ConnectResult> connects;
        EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
        if (std::string(c.usb) == "plugged") {
            ExpectDevice(events, 1, 0, "");
            EXPECT_EQ(1, engine.connect(kSerial, OnConnect, "Tobrelin", &connects));
        }
        ASSERT_TRUE(phone.WaitForLog(c.silent));

        EXPECT_TRUE(StopsWithin(engine.stop, kDevicesDefaultMs));
        EXPECT_TRUE(qel_test::ChildrenEnd(L"qel_adb.exe", kEventTimeoutMs)) << "the silent adb is left running";
        ConnectResult result{};
        EXPECT_FALSE(connects.TryNext(result)) << "a stopped engine reported a connect";
    }
}

TEST(UsbEngine, WithoutAdbSeesNoPhone) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    qel_test::TempDir lone;
    const std::wstring copy = lone.Path() + L"\\usb_engine.dll";
    ASSERT_TRUE(CopyFileW(qel_test::BesideTest(L"usb_engine.dll").c_str(), copy.c_str(), FALSE));
    {
        BoundEngine engine(copy);
        ASSERT_NE(nullptr, engine.module);
        Arrivals<DeviceInfo> events;
        Arrivals<ConnectResult> connects;
        EXPECT_EQ(1, engine.start(OnDevice, OnTask, &events));
        // A connect request is answered after a look at the (empty) bus.
        EXPECT_EQ(1, engine.connect(kSerial, OnConnect, "Tobrelin", &connects));
        ConnectResult result{};
        ASSERT_TRUE(connects.Next(result));
        EXPECT_EQ(kConnectNeedsAction, result.state);
        EXPECT_EQ(1, engine.stop());
        DeviceInfo none{};
        EXPECT_FALSE(events.TryNext(none));
    }
}

TEST(UsbEngine, ReadsAdbDeviceLists) {
    using usb_engine_impl::AdbDevice;
    using usb_engine_impl::ParseDeviceList;
    const std::string header = "List of devices attached \r\n";
    struct Case {
        std::string output;
        std::vector<std::pair<std::string, std::string>> devices;  // serial, state
    } cases[] = {
        {header + "4df1e80e3cd26ff3\tdevice\r\n\r\n", {{"4df1e80e3cd26ff3", "device"}}},
        {"* daemon not running. starting it now on port 5037 *\r\n* daemon started successfully *\r\n" + header +
             "4df1e80e3cd26ff3\tunauthorized\r\n",
         {{"4df1e80e3cd26ff3", "unauthorized"}}},
        {header + "4df1e80e3cd26ff3       device product:m0xx model:GT_I9300 device:m0 transport_id:1\r\n"
                  "emulator-5554          offline transport_id:2\r\n",
         {{"4df1e80e3cd26ff3", "device"}, {"emulator-5554", "offline"}}},
        {header + "my phone 1             device product:x model:y device:z\r\n", {{"my phone 1", "device"}}},
        {header + "0123456789ABCDEF\tno permissions (user in plugdev group)\r\n", {{"0123456789ABCDEF", "no"}}},
        {header + "error: protocol fault (no status)\r\n\r\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<AdbDevice> devices;
        ASSERT_TRUE(ParseDeviceList(c.output, devices)) << c.output;
        ASSERT_EQ(c.devices.size(), devices.size()) << c.output;
        for (size_t i = 0; i < devices.size(); ++i) {
            EXPECT_EQ(c.devices[i].first, devices[i].serial) << c.output;
            EXPECT_EQ(c.devices[i].second, devices[i].state) << c.output;
        }
    }
    // Without the header it is not adb's list, even with a device line.
    for (const std::string& output : {std::string("4df1e80e3cd26ff3\tdevice\r\n"), std::string()}) {
        std::vector<AdbDevice> devices{{"old", "device"}};
        EXPECT_FALSE(ParseDeviceList(output, devices)) << output;
        EXPECT_TRUE(devices.empty()) << output;
    }

    EXPECT_EQ("samsung GT-I9300", usb_engine_impl::DeviceName("samsung\r\n", " GT-I9300\r\n"));
    DeviceInfo device = usb_engine_impl::MakeDeviceInfo({"4df1e80e3cd26ff3", "offline"}, std::string(150, 'n'), true);
    EXPECT_EQ(99u, strlen(device.deviceName));
    EXPECT_EQ(1, device.present);
    EXPECT_EQ(0, device.adbReady);
}
