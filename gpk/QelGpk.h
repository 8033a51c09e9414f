// Public interface of the package and device library: free functions with
// the C calling convention for adb, device queries, install and uninstall,
// the USB engine and the receiver hook, and the records they take.
#pragma once

#include <windows.h>

#include <string>

#include "CString.h"
#include "QelTaskInfo.h"
#include "QelUtilsRecords.h"

#ifdef QELGPK_EXPORTS
#define QELGPK_API extern "C" __declspec(dllexport)
#else
#define QELGPK_API extern "C" __declspec(dllimport)
#endif

// Progress messages to the window titled "Tobrelin游戏助手".
// UM_INSTALL_PROGRESS: wParam a _tagTaskInfo (task id, state, percent -1),
// lParam the task id. UM_COPY_PROGRESS: wParam 0, lParam a narrow text
// "status|percent|task id" of at most 50 bytes in code page 936. The library
// keeps every record and text it posts unchanged until it is unloaded.
#define UM_INSTALL_PROGRESS (WM_USER + 105)
#define UM_COPY_PROGRESS (WM_USER + 108)
// lParam a constant narrow text: "startCopyDataFile" or "installRunning".
#define UM_GPK_INSTALL_STAGE (WM_USER + 286)

// Receiver hook messages: the device came up (wParam 0, lParam 0), and an
// app-update notice (lParam a QelGpkSpace::QelAppUpdateOnline of the sender).
#define UM_RECEIVER_DEVICE (WM_USER + 15)
#define UM_RECEIVER_APP_UPDATE (WM_USER + 16)

// Status or result text; the int is 0 for a status line, 1 for a progress line.
typedef void (*QelMessageCallBack)(const wchar_t* text, int progress);
// Result of a connection through the USB engine.
typedef int (*QelStatusCallBack)(const QelStatsSpace::QelWdjConnectStats* stats);
// Asked before a storage root would be deleted; non-zero allows it.
typedef int (*QelConfirmCallBack)(const wchar_t* question);

// The install request. The caller zeroes it and fills the inputs; one
// declaration serves the library and its callers.
struct QelInstallCallBack {
    wchar_t packagePath[260] = {};
    int reserved1 = 0;
    int reserved2 = 0;
    int elapsedSeconds = 0;  // out: whole seconds of a successful uninstall
    CString callerTexts[4];
    int reserved3 = 0;
    int packageType = 0;  // 1 APK, 0 GPK
    int result = 0;       // out: 1 success; 2001 card asked for below API level 8
    int failed = 0;       // the caller's own failure flag
    int reserved4 = 0;
    QelGpkSpace::QelGpkInfoElement* info = nullptr;  // required for a GPK, a reinstall, an uninstall
    QelMessageCallBack messageProc = nullptr;
    QelStatusCallBack statusProc = nullptr;
    int installToCard = 0;
    CString moreCallerTexts[5];
    int taskId = 0;  // the library takes the task id from SetTaskID instead
    unsigned char certMismatch = 0;  // out: the install stopped on result 22 or 32
};

// Storage-card mode of the phone on the USB bus.
struct QelGpkInstallUnit {
    int vendorId;
    int productId;
    int mode;  // callers preset -1; 1 the card is a drive of this PC that answers, 0 it does not answer
    wchar_t drivePath[260];
};

// adb busy flag, shared with the main program's own adb runner.
QELGPK_API int __cdecl GetAdbRunning();
QELGPK_API int __cdecl SetAdbRunning(int busy);

// Device queries. Property exports write at most size - 1 bytes and a zero;
// 0 and an untouched buffer when the phone gave no answer.
QELGPK_API int __cdecl QelADBConnect();
QELGPK_API int __cdecl QelWaitForDevice(void* context);
QELGPK_API int __cdecl GetDeviceProductModel(char* out, int size);
QELGPK_API int __cdecl GetDeviceRilIMEI(char* out, int size);
QELGPK_API int __cdecl GetDeviceVersionRelease(char* out, int size);
QELGPK_API int __cdecl GetDeviceBoardPlatform(char* out, int size);
QELGPK_API int __cdecl GetDeviceLcdDensity(char* out, int size);
QELGPK_API int __cdecl GetFirstDeviceSerialNumber(char* out, int size);
QELGPK_API int __cdecl GetDeviceSerialNumber(char* out, int size);
QELGPK_API unsigned __cdecl GetDeviceSdkVersion();
QELGPK_API int __cdecl GetDeviceAvailableSize(unsigned long long& dataFree, unsigned long long& cardFree);
QELGPK_API const wchar_t* __cdecl SDK2OS(unsigned apiLevel);

// Receiver hook: one window gets the device and app-update notices.
QELGPK_API int __cdecl RegisterReceiverHook(void* window);
QELGPK_API void __cdecl UnRegisterReceiverHook();
QELGPK_API HWND __cdecl GetMessageReceiver();
QELGPK_API unsigned __cdecl GetApkUpdateMessage();

// Install and uninstall. InstallApkOrGpk returns 1 or an install result
// code; its second and third arguments are not used.
QELGPK_API unsigned __cdecl InstallApkOrGpk(QelInstallCallBack* request, QelMessageCallBack unused,
                                            std::string& unusedText, int reinstall);
QELGPK_API unsigned __cdecl UninstallApkOrGpk(QelInstallCallBack* request, QelConfirmCallBack confirm);
QELGPK_API unsigned __cdecl SetTaskID(int id);
QELGPK_API unsigned __cdecl GetTaskID();
QELGPK_API unsigned __cdecl SetPushTaskID(int id);
QELGPK_API void __cdecl InstallQelAndroid();
// Ends adb and stops every later adb command of the library in this process.
QELGPK_API void __cdecl QelCleanup();
QELGPK_API void __cdecl CleanupZipFile();

// USB engine: 1 when a phone is reachable by adb; the second argument is not used.
QELGPK_API unsigned __cdecl ConnectPhoneUsingWdj(QelInstallCallBack* request, QelMessageCallBack unused);

// Storage-card mode: 1 when an Android phone is on the USB bus; the unit is
// filled when exactly one is.
QELGPK_API int __cdecl GetSdcardModes(QelGpkInstallUnit* unit);

// Package information. Callers clear the record first. ParseApkInfo's
// arrays are released with FreeApkInfo, the manifest readers' with
// FreeGpkInfo or FreeXpkInfo. ParseGsvInfo takes the save package's path, a
// backslash and the name of the database file it writes.
QELGPK_API int __cdecl ParseApkInfo(const wchar_t* apkPath, QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API void __cdecl FreeApkInfo(QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API int __cdecl ParseGpkInfo(const wchar_t* gpkPath, QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API int __cdecl ParseGsvInfo(const wchar_t* gsvPathAndName, QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API int __cdecl ParseXpkInfo(const wchar_t* xpkPath, QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API void __cdecl FreeGpkInfo(QelGpkSpace::QelGpkInfoElement* info);
QELGPK_API void __cdecl FreeXpkInfo(QelGpkSpace::QelGpkInfoElement* info);
// One archive entry in a new buffer, released with FreeIconBuffer; its size, 0 on failure.
QELGPK_API unsigned __cdecl GetIconBuffer(const wchar_t* archivePath, const wchar_t* entryName,
                                          unsigned char** out);
QELGPK_API void __cdecl FreeIconBuffer(unsigned char* buffer);

// GPK building through Minizip.dll beside the library: non-zero when the GPK
// was written, else 0 with the request's errorText set.
QELGPK_API int __cdecl BuildGpkFile(QelGpkSpace::QelGpkBuildElement* element);

// Safety data of the per-user folder ("VrbCustom.dat"); null when absent.
QELGPK_API void* __cdecl OpenSafetyLib();
QELGPK_API void __cdecl CloseSafetyLib(void* handle);
QELGPK_API int __cdecl GetApkPermission(void* handle, QelGpkSpace::QelApkPermission* record);
QELGPK_API int __cdecl GetApkRateInfo(void* handle, QelGpkSpace::QelApkRateInfo* record);

// Display helpers: the sentence naming the phone groups of a mask (bytes is
// the size of out in bytes), and the install-time step of a package size.
QELGPK_API int __cdecl GetSupportPhone(wchar_t* out, int bytes, int mask, int level);
QELGPK_API unsigned __cdecl GetInstallPredictTime(unsigned long bytes);
