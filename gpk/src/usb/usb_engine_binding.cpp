/*
 * Gets a phone within reach of adb with the help of the engine DLL. ConnectThroughEngine asks adb
 * first and turns to the engine only when no phone is usable. The engine's call-backs copy each
 * report to the heap and post it to a message thread, whose handlers update the state under a lock
 * and free the copy. The requesting thread polls that state in WaitForAdb and then clears it with
 * ForgetDevice. One instance serves all requests until DestroyEngineSingleton deletes it.
 */
#include "usb/usb_engine_binding.h"

#include "core/library_facts.h"
#include "core/message_table.h"
#include "core/qel_auto_lock.h"
#include "core/settings.h"
#include "device/device_output.h"
#include "device/device_queries.h"
#include "install/apk_install.h"
#include "usb_engine.h"

#include <cstring>
#include <new>

namespace qel_gpk {
namespace {

namespace engine = wdj::usb_engine;

// The three message numbers lie above WM_USER (1024), in the range left for private messages.
const UINT kDeviceEventMessage = 2048;
const UINT kTaskEventMessage = 2049;
const UINT kConnectResultMessage = 2050;
const int kActionAfterConnectFailure = 2;
const int kActionOption = 4;

// The engine's functions, all or none.
class QelWdjDllStub {
public:
    QelWdjDllStub() {
        if (!HasModuleFolder()) return;
        const std::wstring path = std::wstring(ModuleFolder()) + L"\\wdj\\usb_engine.dll";
        // The engine's own libraries are found beside it; the process's
        // current folder stays as the host left it.
        module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module_) return;
        for (int i = 0; i < engine::kBoundFunctionCount; ++i) {
            functions_[i] = GetProcAddress(module_, engine::kBoundExportNames[i]);
            // One missing export drops the whole DLL; loaded_ stays 0, so the destructor does not
            // free it again.
            if (!functions_[i]) {
                FreeLibrary(module_);
                module_ = nullptr;
                return;
            }
        }
        loaded_ = 1;
    }
    virtual ~QelWdjDllStub() {
        if (loaded_) FreeLibrary(module_);
    }
    QelWdjDllStub(const QelWdjDllStub&) = delete;
    QelWdjDllStub& operator=(const QelWdjDllStub&) = delete;

    bool Loaded() const { return loaded_ != 0; }
    template <typename Function>
    Function Get(engine::BoundFunction which) const {
        // Callers test Loaded first, since the entry is not callable when binding failed.
        return reinterpret_cast<Function>(reinterpret_cast<void*>(functions_[which]));
    }

private:
    HMODULE module_ = nullptr;
    int loaded_ = 0;
    FARPROC functions_[engine::kBoundFunctionCount] = {};
};

// Owner of the thread on which the engine's reports are handled.
class QelWdjManager {
public:
    QelWdjManager() {
        startEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // The thread starts before the derived object is built. That works because it calls the
        // virtual handlers only for posted messages, and the derived constructor registers the
        // call-backs that post them.
        HANDLE thread = CreateThread(nullptr, 0, MessageThreadProc, this, 0, &threadId_);
        if (thread) {
            // PostThreadMessageW fails for a thread without a message queue, so the constructor
            // waits until the thread has made one.
            WaitForSingleObject(startEvent_, INFINITE);
            // Closing the handle does not end the thread; from here on it is reached by its id.
            CloseHandle(thread);
        }
    }
    virtual ~QelWdjManager() { StopThread(); }
    QelWdjManager(const QelWdjManager&) = delete;
    QelWdjManager& operator=(const QelWdjManager&) = delete;

    virtual void OnDeviceEvent(engine::DeviceInfo* record) = 0;
    virtual void OnConnectResult(char* deviceId, int state) = 0;
    virtual void OnTaskEvent(void* record) = 0;

    // Posts one report to the thread; false when it cannot take it.
    bool Post(UINT message, WPARAM wParam, LPARAM lParam) {
        // On false the message was not queued, and the poster still owns the memory it points to.
        return !stop_ && threadId_ && PostThreadMessageW(threadId_, message, wParam, lParam);
    }

protected:
    // Wakes the thread so that it sees the stop flag and ends.
    void StopThread() {
        // The derived destructor calls this first; the base destructor's call then finds the flag
        // set and returns.
        if (stop_) return;
        stop_ = 1;
        if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        threadId_ = 0;
        if (startEvent_) CloseHandle(startEvent_);
        startEvent_ = nullptr;
    }

private:
    static DWORD WINAPI MessageThreadProc(void* parameter) {
        auto* self = static_cast<QelWdjManager*>(parameter);
        MSG message;
        // This call creates the thread's message queue; it has to come before the event that lets
        // the constructor go on.
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        SetEvent(self->startEvent_);
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
        while (!self->stop_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (self->stop_) break;
            switch (message.message) {
                case kDeviceEventMessage:
                    self->OnDeviceEvent(reinterpret_cast<engine::DeviceInfo*>(message.lParam));
                    break;
                case kTaskEventMessage: self->OnTaskEvent(reinterpret_cast<void*>(message.lParam)); break;
                case kConnectResultMessage:
                    // Here the text travels in wParam and the state in lParam, while the other two
                    // reports use lParam alone. Each handler frees the memory it is given.
                    self->OnConnectResult(reinterpret_cast<char*>(message.wParam), static_cast<int>(message.lParam));
                    break;
                default: break;
            }
        }
        return 0;
    }

    volatile LONG stop_ = 0;
    DWORD threadId_ = 0;
    HANDLE startEvent_ = nullptr;
};

// An engine task report: its id text and three numbers.
struct TaskRecord {
    char taskId[100];
    int progress;
    int status;
    int error;
};

class QelWdjInterfaceSpace;
QelWdjInterfaceSpace* g_instance = nullptr;

class QelWdjInterfaceSpace : public QelWdjManager {
public:
    static QelWdjInterfaceSpace* GetInstance() {
        // The constructor itself stores the new object in g_instance, so the result of new is not
        // needed; if memory runs out, g_instance stays null.
        if (!g_instance) new (std::nothrow) QelWdjInterfaceSpace();
        return g_instance;
    }

    ~QelWdjInterfaceSpace() override {
        // With the stop flag set, Post refuses further reports and the call-backs free their own
        // copies. The engine DLL stays loaded for the call that stops listening, because the
        // member engine_ is destroyed only after this body.
        StopThread();
        if (devicePresent_) {
            if (engine_.Loaded()) engine_.Get<engine::StopListenDeviceEventFunc>(engine::kStopListenDeviceEvent)();
            CloseHandle(devicePresent_);
        }
        qel_auto_lock hold(&lock_);
        if (connectDone_) CloseHandle(connectDone_);
        connectDone_ = nullptr;
    }

    // A wait of 0 ms only reads the event, which is manual-reset and so stays set. If the event
    // could not be created, the wait fails and the answer is false.
    bool DevicePresent() const { return WaitForSingleObject(devicePresent_, 0) == WAIT_OBJECT_0; }

    // 1 once the engine reports the phone reachable by adb; 0 when it gives
    // up, the phone goes away or the wait reaches its bound.
    int WaitForAdb() {
        const ULONGLONG since = GetTickCount64();
        while (GetTickCount64() - since < static_cast<ULONGLONG>(LongIdleMs())) {
            {
                // The lock covers only the two tests and is let go before the sleep, so that the
                // message thread can change the state between turns.
                qel_auto_lock hold(&lock_);
                // This event is auto-reset: a successful wait uses up the signal.
                if (connectDone_ && WaitForSingleObject(connectDone_, 0) == WAIT_OBJECT_0) return 0;
                if (adbReady_) return 1;
            }
            if (!DevicePresent()) return 0;
            Sleep(100);
        }
        return 0;
    }

    void ForgetDevice() {
        qel_auto_lock hold(&lock_);
        present_ = 0;
        adbReady_ = 0;
        // The next request starts without an event; a signal left over from this one would end its
        // wait at once.
        if (connectDone_) CloseHandle(connectDone_);
        connectDone_ = nullptr;
    }

    void OnDeviceEvent(engine::DeviceInfo* record) override {
        if (record->present) {
            SetEvent(devicePresent_);
            qel_auto_lock hold(&lock_);
            present_ = 1;
            adbReady_ = record->adbReady;
            if (!record->adbReady) {
                if (engine_.Loaded()) {
                    // The engine is called with the lock held. Its result call-back takes no lock
                    // and only posts, so it cannot block on this one.
                    engine_.Get<engine::ConnectDeviceFunc>(engine::kConnectDevice)(
                        record->deviceId, _ConnectResultCallBack, clientName_, nullptr);
                }
                // An event from an earlier report is kept, since WaitForAdb may already be
                // watching it.
                if (!connectDone_) connectDone_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            }
        } else {
            ResetEvent(devicePresent_);
            qel_auto_lock hold(&lock_);
            present_ = 0;
            adbReady_ = record->adbReady;
        }
        delete record;
    }

    void OnConnectResult(char* deviceId, int state) override {
        // Other states change nothing here; a successful connection shows itself through a later
        // device report with adbReady set.
        if (deviceId && state == engine::kConnectNeedsAction) {
            if (engine_.Loaded()) {
                engine_.Get<engine::DoConnectActionFunc>(engine::kDoConnectAction)(
                    deviceId, kActionAfterConnectFailure, kActionOption);
            }
            qel_auto_lock hold(&lock_);
            // Ends WaitForAdb with 0, but only while the phone is present and still out of adb's
            // reach.
            if (present_ && !adbReady_ && connectDone_) SetEvent(connectDone_);
        }
        delete[] deviceId;
    }

    // Task reports are not used, only freed. The cast gives delete the real type, which a void
    // pointer lacks.
    void OnTaskEvent(void* record) override { delete static_cast<TaskRecord*>(record); }

private:
    QelWdjInterfaceSpace() {
        // Reports may come as soon as listening starts, before this
        // constructor returns: they must find this instance.
        g_instance = this;
        strcpy(clientName_, "Tobrelin");
        // Manual-reset and unset at first: it stays set from the report of a phone until the
        // report that it has gone.
        devicePresent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Without the event or the engine the instance still exists but never listens, so
        // DevicePresent stays false.
        if (devicePresent_ && engine_.Loaded()) {
            engine_.Get<engine::StartListenDeviceEventFunc>(engine::kStartListenDeviceEvent)(
                _DeviceEventCallBack, _TaskEventCallBack, nullptr);
        }
    }

    static void __stdcall _DeviceEventCallBack(engine::DeviceInfo device, void*) {
        if (!g_instance) return;
        auto* record = new (std::nothrow) engine::DeviceInfo();
        if (!record) return;
        memcpy(record->deviceId, device.deviceId, sizeof record->deviceId);
        memcpy(record->deviceName, device.deviceName, sizeof record->deviceName);
        record->present = device.present;
        record->adbReady = device.adbReady;
        // Once posted, the record belongs to OnDeviceEvent; a refused one is freed here.
        if (!g_instance->Post(kDeviceEventMessage, 0, reinterpret_cast<LPARAM>(record))) delete record;
    }

    static void __stdcall _TaskEventCallBack(const char* taskId, int progress, int status, int error, void*) {
        if (!g_instance) return;
        auto* record = new (std::nothrow) TaskRecord();
        if (!record) return;
        // The record starts zeroed and at most 99 characters are copied, so the last byte always
        // ends the text.
        if (taskId) strncpy(record->taskId, taskId, sizeof record->taskId - 1);
        record->progress = progress;
        record->status = status;
        record->error = error;
        if (!g_instance->Post(kTaskEventMessage, 0, reinterpret_cast<LPARAM>(record))) delete record;
    }

    // The engine's text may be gone by the time the report is handled, so
    // the report carries its own copy.
    static void __stdcall _ConnectResultCallBack(const char* deviceId, int state, int, void*) {
        if (!deviceId || !g_instance) return;
        // Bounded by the size of the deviceId field less its terminator, so a longer id is cut.
        const size_t length = strnlen(deviceId, sizeof engine::DeviceInfo::deviceId - 1);
        char* copy = new (std::nothrow) char[length + 1];
        if (!copy) return;
        memcpy(copy, deviceId, length);
        copy[length] = '\0';
        if (!g_instance->Post(kConnectResultMessage, reinterpret_cast<WPARAM>(copy), state)) delete[] copy;
    }

    QelWdjDllStub engine_;
    // Guards present_, adbReady_ and connectDone_, which the message thread and the requesting
    // thread share.
    volatile LONG lock_ = 0;
    int present_ = 0;
    int adbReady_ = 0;
    HANDLE connectDone_ = nullptr;
    HANDLE devicePresent_ = nullptr;
    char clientName_[128] = {};
};

}  // namespace

int ConnectThroughEngine(const QelInstallCallBack* request) {
    if (!request) return 0;
    const int state = QueryAdbDevices(false);
    if (state == kDeviceOne) return 1;
    // The engine is tried only for these two states; any other is reported as text and ends the
    // request.
    if (state != kDeviceNone && state != kDeviceOtherFailure) {
        Notify(request, DeviceStateText(state));
        return 0;
    }
    Notify(request, Message(kMsgTryingToConnect));
    QelStatsSpace::QelWdjConnectStats stats = {};
    const ULONGLONG since = GetTickCount64();
    QelWdjInterfaceSpace* instance = QelWdjInterfaceSpace::GetInstance();
    if (!instance || !instance->DevicePresent()) {
        Notify(request, DeviceStateText(state));
        return 0;
    }
    const int connected = instance->WaitForAdb();
    // Done on success and failure alike, before the outcome is reported.
    instance->ForgetDevice();
    if (!connected) {
        Notify(request, Message(kMsgConnectFailed));
        stats.cancel_by_user = 1;
    }
    stats.connect_status = connected;
    // The serial number takes the IMEI's place in the same field when the phone gives no IMEI.
    if (connected && !GetDeviceRilIMEI(stats.imei, sizeof stats.imei)) {
        GetDeviceSerialNumber(stats.imei, sizeof stats.imei);
    }
    // Whole seconds, rounded down: 3,900 ms counts as 3.
    stats.elapsed_time = static_cast<unsigned>((GetTickCount64() - since) / 1000);
    if (request->statusProc) request->statusProc(&stats);
    return connected;
}

void DestroyEngineSingleton() {
    // The destructor runs while g_instance still points to the object; deleting null does nothing,
    // so this may be called when the engine was never used.
    delete g_instance;
    g_instance = nullptr;
}

}  // namespace qel_gpk

QELGPK_API unsigned __cdecl ConnectPhoneUsingWdj(QelInstallCallBack* request, QelMessageCallBack) {
    if (!request) return 0;
    qel_gpk::Notify(request, qel_gpk::Message(qel_gpk::kMsgCheckingConnection));
    return static_cast<unsigned>(qel_gpk::ConnectThroughEngine(request));
}
