// The main program's process-wide records and values: one module owns them
// all. Each record has one writing thread; the records that other threads
// read while it writes (phone properties, phone information, the user) are
// written and read whole through the copy functions below.
#pragma once

#include "CString.h"
#include "QelGpk.h"
#include "QelTaskInfo.h"

#include <gdiplus.h>

#include <map>
#include <string>
#include <vector>

// Identity of the connected phone for page addresses, the feedback page and
// statistics; keeps the last phone's values after a disconnect.
struct _tagDeviceIdentity {
    CString cpuPlatform;
    CString screenDensity;
    CString sdkLevel;  // "%d"
    CString phoneName;
    CString imei;
    CString wifiMac;
};

// Phone properties read through adb; each text is a single blank until
// written.
struct _tagAdbPhoneProps {
    std::string installResult{" "};  // text output of the last InstallApkOrGpk
    std::string phoneName{" "};
    std::string screenDensity{" "};
    std::string cpuPlatform{" "};
    std::string sdkLevel{" "};
    std::string imei{" "};
    std::string wifiMac{" "};
    std::string dataTotal{" "};
    std::string dataFree{" "};
    std::string sdcardTotal{" "};
    std::string sdcardFree{" "};
};

// The phone-side agent's getPhoneInfo values, named like its reply keys; an
// empty brand means no reply has come yet.
struct _tagPhoneInfo {
    std::string brand;
    std::string model;
    std::string cpu;
    std::string gpu;
    std::string memory;
    std::string resolution;
    std::string sysversion;
    std::string sysversioncode;
    std::string google;
    std::string root;
    std::string totalSpace;
    std::string freeSpace;
    std::string sdcardTotal;
    std::string sdcardFree;
    std::string romTotal;
    std::string romFree;
};

// The logged-in web user; an empty id means nobody is logged in.
struct _tagUserInfo {
    CString userId;
    CString userName;
};

// One imported local package, waiting in the pending-import list until the
// install worker has tried it.
struct appInfostr {
    CString displayName;
    CString versionText;
    CString versionName;
    CString sizeText;
    CString sizeCaption;
    long long fileSize = 0;
    CString state;
    CString text8;
    CString text9;
    CString packagePath;  // the key by which the install worker finds the entry
    CString icon;         // APK: the icon entry inside the archive; GPK, GSV: the icon file
    CString packageName;
    long long gpkFileSize = 0;
    CString saveSizeText;
    CString author;
    CString saveFileName;
    CString savePath;
    CString dataFolder;
    CString text19;
    CString type;  // "gpk" or "gsv"; an APK import leaves it as it was
    CString text21;
    CString iconCopy;
    CString extractFolder;
    CString text24;
    int versionCode = 0;
    unsigned char isGpk = 0;
};

// Whole copies of the shared records under one lock, so no reader sees a
// text half written.
_tagAdbPhoneProps CopyAdbPhoneProps();
void StoreAdbPhoneProps(const _tagAdbPhoneProps& props);
_tagPhoneInfo CopyPhoneInfo();
void StorePhoneInfo(const _tagPhoneInfo& info);
_tagUserInfo CopyUserInfo();
void StoreUserInfo(const _tagUserInfo& user);

// Sets the leading fixed fields of an install request to the main program's
// defaults (the package type and result unknown).
QelInstallCallBack& InitFixedFields(QelInstallCallBack& request);
// Clears the fields of a package information record that its readers test.
QelGpkSpace::QelGpkInfoElement& ResetGpkInfo(QelGpkSpace::QelGpkInfoElement& info);

// The next row id (100 the first time); any thread.
int NextTaskId();

// "%02x-..." of the last adapter GetAdaptersInfo lists, "-1" when none.
CString GetMacAddressText();
// "Windows2000" ... "Windows8.1" by the reported version, else empty.
CString GetWindowsNameText();
// The same choice on a version pair (GetVersionExW's major and minor).
CString WindowsNameOf(DWORD major, DWORD minor);

// --- Start-up -----------------------------------------------------------------
extern Gdiplus::GdiplusStartupInput g_gdiplusStartupInput;
extern ULONG_PTR g_gdiplusToken;
extern std::wstring g_strPendingPackage;   // package path from the command line
extern CString g_strPendingDownloadCommand;  // download command from a protocol link

// --- Records shared by the subsystems ------------------------------------------------
extern _tagDeviceIdentity* g_pDeviceIdentity;
extern _tagAdbPhoneProps g_AdbPhoneProps;
extern _tagPhoneInfo g_PhoneInfo;
extern _tagUserInfo g_UserInfo;
extern _tagTaskInfo* g_pInstallTask;  // row of the install in progress
extern _tagTaskInfo* g_pUpdateTask;   // self-update download
extern QelGpkSpace::QelGpkInfoElement* g_pGpkInfo;  // package being imported
extern appInfostr g_CurPackage;                      // record of the package being read
extern std::vector<appInfostr> g_vecPackages;        // imported packages waiting for installation
extern std::vector<std::wstring> g_vecPendingImports;  // package paths waiting for the import thread
extern std::vector<std::wstring> g_vecImportedPaths;   // icon files the import thread produced
extern std::vector<_tagTaskInfo> g_vecApps;            // installed apps of the connected phone
extern std::vector<_tagTaskInfo> g_vecBackupPicks;     // games chosen for a backup or upload
extern std::vector<std::wstring> g_vecLocalSaves;      // local save packages
extern std::vector<std::string> g_vecCopyProgressParts;
extern std::map<std::string, std::string> g_mapGameDictionary;  // package name to dictionary text

// --- Identity texts for statistics and the feedback page -------------------------------
extern CString g_strAppVersion;   // "-1" until the delayed start
extern CString g_strMacAddress;   // "-1" until the delayed start
extern CString g_strWindowsName;  // "" until the delayed start
extern std::string g_strStatChannel;  // "qel", fixed field of the statistics events

// --- Texts of the pages, dialogs and adb commands ---------------------------------------
extern CString g_strHomeUrl, g_strStoreUrl, g_strSavesUrl;  // last address of each browser
extern CString g_strSetDownloadFolder;
extern CString g_strUninstallAppName;
extern CString g_strUninstallNote;  // "package" when the app has a data package
extern std::wstring g_strAdbCommandPrefix;
extern std::string g_strAaptValue;
extern std::string g_strGsAgentLine;
extern std::string g_strAgentIconPath;
extern std::string g_strSaveArchivePath;
extern std::string g_strDictionaryRequest;
extern CString g_strDeviceId;
extern CString g_strDeviceName;
extern std::wstring g_strDeviceSerial;
extern const std::string g_strBase64Alphabet;

// --- Flags (plain ints, one writer each) -------------------------------------------------
extern int g_bAutoInstall;         // 1 when installs start by themselves
extern int g_bAskBeforeUninstall;  // 1: a row's uninstall button asks first
extern int g_bUninstallOneApp;     // 1: the confirmation names one app
extern int g_bPhoneConnected;      // 1 while the status shows " 已连接"
extern int g_bDeviceReady;         // 1 while the engine reports a present device with adb access
extern int g_bShowMySaves;         // the games tab opens "我的存档" when 1
extern int g_bShowNetSaves;        // "我的存档" opens "网络存档" when 1 (the last save list shown)
extern int g_bInstallBusy;         // 1 while the install worker runs
extern int g_bUninstallBusy;       // 1 while an uninstall thread runs
