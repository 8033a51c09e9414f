// Records shared between the deliverables. Each is a plain structure that
// the caller allocates and zeroes and the callee fills; pointer members make
// the 64-bit layouts differ from the 32-bit ones.
#pragma once

#include <windows.h>

#include <cstddef>

namespace QelGpkSpace {

// Online-update state of one package; inside a package information record
// its version code, package name and version name are the package's own.
struct QelAppUpdateOnline {
    int state;  // 1 update available, 2 none, 3 check queued
    int reserved;
    int versionCode;
    wchar_t packageName[128];
    wchar_t versionName[64];
    wchar_t newVersionName[64];
    wchar_t downloadUrl[2048];
};

// What is known about one package. No constructor: users clear it before
// use and release `permissions` with QelUtilsGpk::ReleaseGpkMainifest.
struct QelGpkInfoElement {
    wchar_t label[128];
    int appSize;
    wchar_t (*permissions)[128];  // C allocator
    int permissionCount;
    wchar_t iconPath[260];
    int* densities;  // C allocator, owned by the APK reader
    int densityCount;
    int autoFocus;
    int sensorGravity;
    int opglVersion;
    unsigned long long fileSize;
    int reserved;
    wchar_t fileType[260];
    int minSdkVersion;
    int screenDensity;  // 1 ldpi, 2 mdpi, 4 hdpi, 8 xhdpi
    int cpuType;
    unsigned int apkCrc32;
    int gpkVersion;
    wchar_t minSdkName[32];
    wchar_t copyPath[260];
    QelAppUpdateOnline updateInfo;
};

// The two resource files of an APK read into memory; released with
// QelUtilsGpk::CloseApkFileRes. The resource table is followed by
// kApkTableZeroTail zero bytes of memory that is ours, so a parser that
// reads past a damaged table's end reads zeros.
const unsigned kApkTableZeroTail = 0x10000 + 16;
struct QelApkFileRes {
    void* manifestData;
    void* resourcesData;
    unsigned int manifestSize;
    unsigned int resourcesSize;
};

// Request to build a GPK.
struct QelGpkBuildElement {
    wchar_t apkPath[260];
    wchar_t dataPath[260];
    wchar_t copyPath[260];
    wchar_t gpkPath[260];
    wchar_t userName[256];
    wchar_t errorText[256];
    const char* zipText;
    int cpuType;
    void (*zipProgress)(unsigned long long done, unsigned long long total);
};

typedef void (*UnZipProgressProc)(const wchar_t* text, int value);
typedef void (*CopyProgressProc)(const wchar_t* text, int value);

// Control block of one package unpack; the caller zeroes it and sets the
// call-back and the event.
struct QelUnZipGpkElement {
    unsigned long long totalSize;
    unsigned long long dataSize;
    int filesDone;
    int errorCode;  // 15 disk space, 16 any other failure
    wchar_t errorText[256];
    UnZipProgressProc progressProc;
    HANDLE cancelEvent;
};

// Control block of one copy or push of a package's data part.
struct QelCopyFileStatus {
    CopyProgressProc progressProc;
    unsigned int totalFiles;
};

struct QelApkPermission {
    wchar_t enname[128];
    wchar_t cnname[128];
    wchar_t suggest[128];
    int scores;
};

struct QelApkRateInfo {
    wchar_t md5[128];
    wchar_t suggest[128];
    wchar_t rate[32];
    int score;
    int starLevel;
};

#if !defined(_WIN64)
static_assert(sizeof(QelAppUpdateOnline) == 4620, "32-bit layout of QelAppUpdateOnline");
static_assert(sizeof(QelGpkInfoElement) == 6568, "32-bit layout of QelGpkInfoElement");
static_assert(sizeof(QelApkFileRes) == 16, "32-bit layout of QelApkFileRes");
static_assert(sizeof(QelGpkBuildElement) == 3116, "32-bit layout of QelGpkBuildElement");
static_assert(sizeof(QelUnZipGpkElement) == 544, "32-bit layout of QelUnZipGpkElement");
static_assert(sizeof(QelCopyFileStatus) == 8, "32-bit layout of QelCopyFileStatus");
static_assert(sizeof(QelApkPermission) == 772, "32-bit layout of QelApkPermission");
static_assert(sizeof(QelApkRateInfo) == 584, "32-bit layout of QelApkRateInfo");
#endif

}  // namespace QelGpkSpace

namespace QelStatsSpace {

// Counters of the installer host's user interface.
struct QELInstallerUIApplyInfo {
    int clickcount_detail;
    int clickcount_phoneorsd;
    int clickcount_delete;
    int clickcount_choosechange;
    int clickcount_popuplist;
    int clickcount_install;
    int clickcount_uninstall;
    int installcount_once;
    int installtime_once;
    int runtime_once;
};

// Counters of the connection guide.
struct QelGuideStatictic {
    int clickcount_cancel;
    int initpage_startconnectphone;
    int clickcount_notsupport_retry;
    int clickcount_retry_retry;
    int clickcount_connected_ok;
    int clickcount_installdriver_retry;
    int clickcount_installdriver_cancel;
    int clickcount_debugmode_check;
    int clickcount_debugmode_next;
    int clickcount_savemode_check;
    int clickcount_savemode_next;
    int clickcount_retry_feedback;
    int clickcount_notsupport_feedback;
    int clickcount_notsupport_baidudriver;
    int clickcount_notsupport_gotodebugmode;
    int runtime_once;
};

// The connection guide's device report.
struct QelGuideUIStats {
    unsigned int guide_usb_vid;
    unsigned int guide_usb_pid;
    wchar_t guide_usb_sn[64];
    wchar_t guide_usb_desc[4232];
    int guide_status;
    int errorcode;
    int cp_page_unconnect;
    int cp_page_init;
    int cp_page_installdriver;
    int cp_page_debugmode;
    int cp_page_savemode;
    int cp_page_waitconnect;
    int cp_page_connected;
    int cp_page_retry;
    int cp_page_notsupport;
    int cp_page_installapp;
};

struct QelApkUpdateStats {
    char packagename[128];
    char versionname[64];
    int versioncode;
    int source;
};

struct QelInstallerPcInfoStats {
    int softtype;
    double softver;
    int softenviro;
    int origin;
    wchar_t build[32];
    wchar_t pcosver[64];
    int cpubit;
};

struct QelInstallerPhoneInfoStats {
    char model[64];
    char imei[64];
    char osinfo[80];
    char cputype[32];
    char dpi[32];
    int osver;
    unsigned long long datasize;
    unsigned long long sdsize;
};

// One install or uninstall.
struct AppInstallStats {
    wchar_t path[260];  // the package file; not reported
    unsigned long long appsize;
    unsigned int time;
    char appcrc32[16];
    char packagename[128];
    char appname[128];  // UTF-8
    char appver[64];    // UTF-8
    int operate;
    int apptype;  // 1 bare APK, 0 container package
    int status;
    int errorcode;
};

struct QelDownloadFileStats {
    wchar_t appname[256];
    wchar_t url[2048];
    char localip[128];
    char serverip[128];
    double maxspeed;  // KB/s
    double minspeed;
    double speed;
    int time;
    int status;
    int errorcode;
};

// The result of one phone connection attempt.
struct QelWdjConnectStats {
    int connect_status;
    int cancel_by_user;
    unsigned int elapsed_time;
    unsigned int errorcode;
    char imei[64];
};

#if !defined(_WIN64)
static_assert(sizeof(QELInstallerUIApplyInfo) == 40, "32-bit layout of QELInstallerUIApplyInfo");
static_assert(sizeof(QelGuideStatictic) == 64, "32-bit layout of QelGuideStatictic");
static_assert(sizeof(QelGuideUIStats) == 8648, "32-bit layout of QelGuideUIStats");
static_assert(sizeof(QelApkUpdateStats) == 200, "32-bit layout of QelApkUpdateStats");
static_assert(sizeof(QelInstallerPcInfoStats) == 224, "32-bit layout of QelInstallerPcInfoStats");
static_assert(sizeof(QelInstallerPhoneInfoStats) == 296, "32-bit layout of QelInstallerPhoneInfoStats");
static_assert(sizeof(AppInstallStats) == 888, "32-bit layout of AppInstallStats");
static_assert(sizeof(QelDownloadFileStats) == 4904, "32-bit layout of QelDownloadFileStats");
static_assert(sizeof(QelWdjConnectStats) == 80, "32-bit layout of QelWdjConnectStats");
#endif

}  // namespace QelStatsSpace

namespace QelDownloadSpace {

// Download task states; the texts are QelUtilsBase::DownState2String's.
enum _QelDownloadStatus {
    QelDownStatusReady = 0,
    QelDownStatusDownloading = 2,
    QelDownStatusWaiting = 3,
    QelDownStatusPaused = 10,
    QelDownStatusFinished = 11,
    QelDownStatusFailed = 12,
    QelDownStatusTaskExists = 50,
    QelDownStatusInstalled = 51,
    QelDownStatusInstallFailed = 52,
};

// The maker's web site: default referrer of a task and base of site links.
inline constexpr wchar_t kQelSiteAddress[] = L"http://www.tobrelin.com";

// One download task, also one row of DownloadHistory.xml.
struct _QelDownloadTask {
    int seed;  // task id; -1 none
    int listRow;
    int engineTaskId;
    unsigned long long bytesDone;
    unsigned long long bytesLastSample;
    float speed;  // bytes per second
    float maxSpeed;
    float minSpeed;
    unsigned int secondsLeft;
    unsigned int downloadTime;  // milliseconds
    unsigned int lastSampleTick;
    float pos;  // percent
    wchar_t rest[1024];
    _QelDownloadStatus status;
    wchar_t name[128];
    wchar_t path[260];
    unsigned long long size;
    unsigned int crc;
    wchar_t url[4096];
    wchar_t ref[1024];
    unsigned int secondsTaken;
    wchar_t time[64];
    wchar_t message[256];

    explicit _QelDownloadTask(const wchar_t* taskName = nullptr, const wchar_t* taskUrl = nullptr) {
        ZeroMemory(static_cast<void*>(this), sizeof *this);
        seed = listRow = engineTaskId = -1;
        if (taskName) lstrcpynW(name, taskName, 128);
        if (taskUrl) lstrcpynW(url, taskUrl, 4096);
        lstrcpynW(ref, kQelSiteAddress, 1024);
    }
};

// A parsed "tobrelin://" link; the caller clears it.
struct QelDownLoadInfo {
    wchar_t url[1024];
    wchar_t name[128];
    wchar_t rest[1024];  // icon address
};

#if !defined(_WIN64)
static_assert(sizeof(_QelDownloadTask) == 13784, "32-bit layout of _QelDownloadTask");
static_assert(sizeof(QelDownLoadInfo) == 4352, "32-bit layout of QelDownLoadInfo");
#endif

// Section [Download] of QelConfig.ini; one layout in both builds.
struct QelDownSetting {
    wchar_t SavePath[260];
    int DownloadTaskAutoLevel;
    int MaxDownloadCount;
    int DownloadCompleteAudio;
    wchar_t DownloadInfo[64];
    wchar_t DownloadedSound[260];
};
static_assert(sizeof(QelDownSetting) == 1180, "QelDownSetting layout");

}  // namespace QelDownloadSpace

namespace QelInstallerSpace {

// Section [Installer] of QelConfig.ini.
struct QelBaseSetting {
    int Startup;
    int CheckAssociate;
    int OnSdcard;
    int AssociateFile;
    int ShowIcon;
};
static_assert(sizeof(QelBaseSetting) == 20, "QelBaseSetting layout");

// Section [Market] of QelConfig.ini.
struct QelMarketSetting {
    wchar_t Name[260];
    int Downloaded;
    int Installed;
};
static_assert(sizeof(QelMarketSetting) == 528, "QelMarketSetting layout");

}  // namespace QelInstallerSpace

namespace QelNetSpace {

// What an update configuration describes.
enum _QelUpdateType {
    QelUpdateVrbConfig = 1,
    QelUpdateVrbCustom = 8,
    QelUpdateInstallerSetup = 0x1000,
    QelUpdatePcClientSetup = 0x2000,
    QelUpdateMarketApp = 0x3000,
};

// Result of an update check. The utility library fills Version, Path and
// Note from an update configuration; the leading 256 bytes belong to the
// network library, which also reads them as one 128-character text.
struct _UpdateElement {
    int UpdateType;
    int Result;
    int Status;
    wchar_t Message[122];
    double Version;
    wchar_t Path[512];
    wchar_t Note[4096];
};
static_assert(offsetof(_UpdateElement, Version) == 256, "_UpdateElement layout");

}  // namespace QelNetSpace

namespace QelDriverSpace {

// One USB device looked up in the device list VrbConfig.dat; the caller
// fills the ids, the look-up writes only the values it finds.
struct QelAndroidDeviceInfo {
    int vendorId;
    int productId;
    unsigned char reserved[388];
    int debugModule;   // 1 when the debug module is "true"
    int identifyType;  // 2 identified by the product string, else 1
    wchar_t xp32Driver[1024];
    wchar_t xp64Driver[1024];
    wchar_t win732Driver[1024];
    wchar_t win764Driver[1024];
};
static_assert(sizeof(QelAndroidDeviceInfo) == 8596, "QelAndroidDeviceInfo layout");
static_assert(offsetof(QelAndroidDeviceInfo, debugModule) == 396, "QelAndroidDeviceInfo layout");

}  // namespace QelDriverSpace
