// Our USB engine in a test host: the main program's interface linked at
// load time, the package library's bound by name from the "wdj" copy, both
// reporting plug, ready and unplug of the simulated phone.
#include "usb_engine.h"

#include "device_record.h"
#include "phone_fixture.h"

#include "child_process.h"
#include "phone_state.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace wdj::usb_engine;

namespace {

// Bounds the wait for one event, not for a whole test.
const DWORD kEventTimeoutMs = 20000;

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
        // The predicate is checked before sleeping, so an item pushed before Next was called is
        // returned at once, and a spurious wake-up doesn't count as an arrival. On a time-out item
        // is left as it was.
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(kEventTimeoutMs), [&] { return !items_.empty(); })) {
            return false;
        }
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

// The context must be the Arrivals<DeviceInfo> given when listening started, and it has to live
// until listening stops. The record comes by value, so the queue holds its own copy.
void __stdcall OnDevice(DeviceInfo device, void* context) {
    static_cast<Arrivals<DeviceInfo>*>(context)->Push(device);
}

// Queues the deviceId pointer, not its text, so a reader depends on the engine keeping that text
// alive. The context is stored too, which lets a test check that it came back unchanged.
void __stdcall OnConnect(const char* deviceId, int state, int, void* context) {
    static_cast<Arrivals<ConnectResult>*>(context)->Push({deviceId, state, context});
}

void __stdcall OnTask(const char*, int, int, int, void*) { ADD_FAILURE() << "no engine task runs"; }

template <typename Func>
Func As(FARPROC proc) {
    // The cast checks nothing: Func has to match the export's parameters and calling convention,
    // or the call would damage the stack.
    return reinterpret_cast<Func>(reinterpret_cast<void*>(proc));
}

void Control(const wchar_t* command) { EXPECT_EQ(0u, RunTool(L"qel_phonectl.exe", command).exitCode) << command; }

// Takes exactly one event, so calls must follow the order in which the engine reports. If none
// arrives, the ASSERT leaves only this helper and the calling test goes on.
void ExpectDevice(Arrivals<DeviceInfo>& events, int present, int adbReady) {
    DeviceInfo device{};
    ASSERT_TRUE(events.Next(device)) << "no device event";
    EXPECT_EQ(present, device.present);
    EXPECT_EQ(adbReady, device.adbReady);
    EXPECT_STREQ("USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3", device.deviceId);
    EXPECT_STREQ("samsung GT-I9300", device.deviceName);
    EXPECT_STREQ("4df1e80e3cd26ff3", device.serialNumber);
}

// Reads the log once without waiting, so the line has to be written before the call.
bool LogHas(const PhoneFolder& phone, const std::string& text) {
    for (const std::string& line : phone.LogLines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST(UsbEngine, MainProgramInterfaceReportsPlugReadyUnplug) {
    PhoneFolder phone;
    Arrivals<DeviceInfo> events;
    Arrivals<ConnectResult> connects;
    int listened = 0;
    // The listening call gets a thread of its own, and its result is read only after join, so the
    // plain int needs no lock.
    std::thread listener([&] { listened = StartListenDeviceEvent(OnDevice, &events); });

    Control(L" plug");
    ExpectDevice(events, 1, 0);
    EXPECT_EQ(1, ConnectDevice("USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3", OnConnect, "tobrelin"));
    // Connecting is what turns adbReady from 0 to 1; plugging alone reported 1, 0.
    ExpectDevice(events, 1, 1);
    Control(L" unplug");
    ExpectDevice(events, 0, 0);

    // Stopping comes before join, because join waits for StartListenDeviceEvent to return.
    EXPECT_EQ(1, StopListenDeviceEvent());
    listener.join();
    EXPECT_EQ(1, listened);
    EXPECT_TRUE(LogHas(phone, "\tengine\tConnectDevice USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3"));
    EXPECT_TRUE(LogHas(phone, "\tadb:usb_engine\tdevices"));
    EXPECT_TRUE(LogHas(phone, "\tengine\tdevice USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3 present=0 ready=0"));
}

TEST(UsbEngine, PackageLibraryInterfaceBoundByName) {
    PhoneFolder phone;
    // Set before listening starts, so the first event is already 1, 1 with no plug step. The value
    // is JSON text, hence the inner quotes.
    phone.Set("usb", "\"ready\"");
    HMODULE engine = LoadLibraryW(qel_test::BesideTest(L"wdj\\usb_engine.dll").c_str());
    ASSERT_NE(nullptr, engine);
    FARPROC bound[kBoundFunctionCount];
    for (int i = 0; i < kBoundFunctionCount; ++i) {
        // The names and the index constants used below share one order; moving a name without its
        // constant would bind the wrong function.
        bound[i] = GetProcAddress(engine, kBoundExportNames[i]);
        ASSERT_NE(nullptr, bound[i]) << kBoundExportNames[i];
    }
    auto start = As<StartListenDeviceEventFunc>(bound[kStartListenDeviceEvent]);
    auto stop = As<StopListenDeviceEventFunc>(bound[kStopListenDeviceEvent]);
    auto connect = As<ConnectDeviceFunc>(bound[kConnectDevice]);
    auto action = As<DoConnectActionFunc>(bound[kDoConnectAction]);

    Arrivals<DeviceInfo> events;
    Arrivals<ConnectResult> connects;
    EXPECT_EQ(1, start(OnDevice, OnTask, &events));  // returns at once
    ExpectDevice(events, 1, 1);

    // Has to be in the state before the connect call below, which then reports kConnectNeedsAction
    // instead of making the phone ready.
    phone.Set("connect_result", "\"fail\"");
    Control(L" plug");
    ExpectDevice(events, 1, 0);
    EXPECT_EQ(1, connect("USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3", OnConnect, "Tobrelin", &connects));
    ConnectResult result{};
    ASSERT_TRUE(connects.Next(result));
    EXPECT_EQ(kConnectNeedsAction, result.state);
    EXPECT_EQ(&connects, result.context);
    // Uses the pointer kept from the call-back, so it has to run before the engine is unloaded.
    EXPECT_EQ(1, action(result.deviceId, 2, 4));
    // The engine's id outlives the call-back: the package library hands it on to another thread.
    EXPECT_STREQ("USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3", result.deviceId);
    Control(L" unplug");
    ExpectDevice(events, 0, 0);

    // start returned at once and listening went on behind it, so it is stopped before the
    // library's code is unloaded.
    EXPECT_EQ(1, stop());
    FreeLibrary(engine);
    EXPECT_TRUE(LogHas(phone, "\tengine\tDoConnectAction USB\\VID_04E8&PID_6860\\4df1e80e3cd26ff3 2 4"));
}

TEST(UsbEngine, DeviceRecordAndAdbView) {
    Json::Value state = qel_phone::DefaultPhoneState();
    // 150 characters are cut to 99, and strlen finding that length shows the cut name is still
    // terminated.
    state["usb_name"] = std::string(150, 'n');
    DeviceInfo device = usb_engine_impl::MakeDeviceInfo(state, true, false);
    EXPECT_EQ(99u, strlen(device.deviceName));
    EXPECT_EQ(1, device.present);
    EXPECT_EQ(0, device.adbReady);

    const std::string header = "List of devices attached \r\n";
    struct Case {
        std::string output;
        bool ready;
    } cases[] = {
        {header + "4df1e80e3cd26ff3\tdevice\r\n\r\n", true},
        {"* daemon started successfully *\r\n" + header + "4df1e80e3cd26ff3\tdevice\r\n", true},
        {header + "4df1e80e3cd26ff3\toffline\r\n\r\n", false},
        {header + "other\tdevice\r\n\r\n", false},
        {"4df1e80e3cd26ff3\tdevice\r\n", false},
    };
    // A serial counts only below the header line and only with the word "device": the offline row
    // fails on the word, the last row on the missing header. A daemon notice ahead of the header
    // does no harm.
    for (const Case& c : cases) EXPECT_EQ(c.ready, usb_engine_impl::AdbListsDevice(c.output, "4df1e80e3cd26ff3")) << c.output;
}
