// The USB connection engine (usb_engine.dll): watches for the Android phone
// on the cable, tells its listeners when it appears, becomes reachable by
// adb and goes away, and makes a phone that adb cannot reach yet reachable.
// Two interfaces share the file:
// - the main program's, linked at load time: a listener that blocks until
//   StopListenDeviceEvent, and ConnectDevice with a context text;
// - the package library's, bound at run time from its "wdj" sub-folder by
//   the export names below: a listener that returns at once with a task
//   call-back, and ConnectDevice with a client name and a context.
// Call-backs run on the engine's own thread.
#pragma once

#include <windows.h>

#ifdef USB_ENGINE_EXPORTS
#define USB_ENGINE_API __declspec(dllexport)
#else
#define USB_ENGINE_API __declspec(dllimport)
#endif

namespace wdj {
namespace usb_engine {

#pragma pack(push, 1)
struct DeviceInfo {
    char deviceId[100];      // narrow, terminated
    char deviceName[100];    // UTF-8, terminated; may be empty
    char serialNumber[60];   // narrow, terminated
    unsigned char present;   // nonzero while the phone is on the cable
    unsigned char adbReady;  // nonzero while adb reaches it
};
#pragma pack(pop)
static_assert(sizeof(DeviceInfo) == 262, "the device record is 262 bytes");

typedef void(__stdcall* DeviceEventCallBack)(DeviceInfo device, void* context);
// Engine tasks (the push and install functions) are not carried out: this
// call-back is registered but never called.
typedef void(__stdcall* TaskEventCallBack)(const char* taskId, int progress, int status, int error,
                                           void* context);
// state 2: the engine could not make the phone reachable and asks for an
// action (DoConnectAction).
typedef void(__stdcall* ConnectResultCallBack)(const char* deviceId, int state, int detail, void* context);

const int kConnectNeedsAction = 2;

// Main program: delivers device events until StopListenDeviceEvent; returns 1 then.
USB_ENGINE_API int __stdcall StartListenDeviceEvent(DeviceEventCallBack onDevice, void* context);
// Package library: starts delivering and returns 1 at once.
USB_ENGINE_API int __stdcall StartListenDeviceEvent(DeviceEventCallBack onDevice, TaskEventCallBack onTask,
                                                    void* context);
// Ends every listener; a blocked StartListenDeviceEvent returns.
USB_ENGINE_API int __stdcall StopListenDeviceEvent();

// Asks the engine to make the phone reachable by adb; 1 when the request
// was taken. Success shows as a device event with adbReady set; failure as
// a connect result of state 2. The context comes back in onResult.
USB_ENGINE_API int __stdcall ConnectDevice(const char* deviceId, ConnectResultCallBack onResult,
                                           const char* context);
USB_ENGINE_API int __stdcall ConnectDevice(const char* deviceId, ConnectResultCallBack onResult,
                                           const char* clientName, void* context);
// The answer to a connect result of state 2.
USB_ENGINE_API int __stdcall DoConnectAction(const char* deviceId, int action, int option);

// Engine tasks: part of both interfaces, not carried out (result 0).
USB_ENGINE_API int __stdcall PushFile(const char* deviceId, const wchar_t* localPath, const wchar_t* phonePath,
                                      void* context);
USB_ENGINE_API int __stdcall DownloadAndPushFile(const char* deviceId, const wchar_t* url,
                                                 const wchar_t* phonePath, void* context);
USB_ENGINE_API int __stdcall InstallApk(const char* deviceId, const wchar_t* apkPath, int toCard, void* context);
USB_ENGINE_API int __stdcall DownloadAndInstallApk(const char* deviceId, const wchar_t* url, int toCard,
                                                   void* context);

// The package library's functions by their decorated names, as
// GetProcAddress finds them, in the order it binds them.
enum BoundFunction {
    kConnectDevice,
    kDoConnectAction,
    kPushFile,
    kDownloadAndPushFile,
    kInstallApk,
    kDownloadAndInstallApk,
    kStartListenDeviceEvent,
    kStopListenDeviceEvent,
    kBoundFunctionCount
};
#ifdef _WIN64
inline constexpr const char* kBoundExportNames[kBoundFunctionCount] = {
    "_ZN3wdj10usb_engine13ConnectDeviceEPKcPFvS2_iiPvES2_S3_",
    "_ZN3wdj10usb_engine15DoConnectActionEPKcii",
    "_ZN3wdj10usb_engine8PushFileEPKcPKwS4_Pv",
    "_ZN3wdj10usb_engine19DownloadAndPushFileEPKcPKwS4_Pv",
    "_ZN3wdj10usb_engine10InstallApkEPKcPKwiPv",
    "_ZN3wdj10usb_engine21DownloadAndInstallApkEPKcPKwiPv",
    "_ZN3wdj10usb_engine22StartListenDeviceEventEPFvNS0_10DeviceInfoEPvEPFvPKciiiS2_ES2_",
    "_ZN3wdj10usb_engine21StopListenDeviceEventEv"};
#else
inline constexpr const char* kBoundExportNames[kBoundFunctionCount] = {
    "_ZN3wdj10usb_engine13ConnectDeviceEPKcPU7stdcallFvS2_iiPvES2_S3_@16",
    "_ZN3wdj10usb_engine15DoConnectActionEPKcii@12",
    "_ZN3wdj10usb_engine8PushFileEPKcPKwS4_Pv@16",
    "_ZN3wdj10usb_engine19DownloadAndPushFileEPKcPKwS4_Pv@16",
    "_ZN3wdj10usb_engine10InstallApkEPKcPKwiPv@16",
    "_ZN3wdj10usb_engine21DownloadAndInstallApkEPKcPKwiPv@16",
    "_ZN3wdj10usb_engine22StartListenDeviceEventEPU7stdcallFvNS0_10DeviceInfoEPvEPU7stdcallFvPKciiiS2_ES2_@12",
    "_ZN3wdj10usb_engine21StopListenDeviceEventEv@0"};
#endif

typedef int(__stdcall* ConnectDeviceFunc)(const char*, ConnectResultCallBack, const char*, void*);
typedef int(__stdcall* DoConnectActionFunc)(const char*, int, int);
typedef int(__stdcall* PushFileFunc)(const char*, const wchar_t*, const wchar_t*, void*);
typedef int(__stdcall* DownloadAndPushFileFunc)(const char*, const wchar_t*, const wchar_t*, void*);
typedef int(__stdcall* InstallApkFunc)(const char*, const wchar_t*, int, void*);
typedef int(__stdcall* DownloadAndInstallApkFunc)(const char*, const wchar_t*, int, void*);
typedef int(__stdcall* StartListenDeviceEventFunc)(DeviceEventCallBack, TaskEventCallBack, void*);
typedef int(__stdcall* StopListenDeviceEventFunc)();

}  // namespace usb_engine
}  // namespace wdj
