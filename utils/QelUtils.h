// Public interface of the utility library: six exported classes of static
// functions and the records they fill. Everything handed out through an
// output pointer is released through the matching release function of this
// library, never by the caller's own allocator.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "QelUtilsRecords.h"

namespace Gdiplus {
class Bitmap;
}

#ifdef QELUTILS_EXPORTS
#define QELUTILS_API __declspec(dllexport)
#else
#define QELUTILS_API __declspec(dllimport)
#endif

// The two offsets of the system's text code: each byte is written as its
// high nibble plus the first and its low nibble plus the second. Every
// deliverable, the web services and the phone-side app share this pair.
namespace QelTextCode {
constexpr unsigned char kHighNibbleOffset = 'a';
constexpr unsigned char kLowNibbleOffset = 'A';
}  // namespace QelTextCode

class QELUTILS_API QelUtilsBase {
public:
    // Frame, per-user folders, error code, random texts, test console.
    static const wchar_t* GetQelAppDataDirPath();
    static const wchar_t* GetQelDownloadPath();
    static void SetErrorCode(unsigned long code);
    static unsigned long GetLastErrorCode();
    static int GetRandString(wchar_t* buffer, unsigned count);
    static int QelBaseRand();
    static const wchar_t* GetQelInstallerPath();
    static int IsAttachedTest();
    static void ResumeAttachedTest();
    static void OutPutTestString(int& attached, const wchar_t* wideText, const char* text);

    // Checksums, sizes, texts of sizes, speeds, times and states.
    static const wchar_t* GetFileMD5(const wchar_t* path, wchar_t* digest);
    static unsigned int CalcFileCrc(const wchar_t* path);
    static unsigned int CalcFileCrcFast(const wchar_t* path);
    static unsigned long long CalcFileSize(const wchar_t* path);
    static const wchar_t* FileSize2Str(unsigned long long bytes);
    static std::wstring FileSize2String(unsigned long long bytes);
    static std::wstring Speed2String(float bytesPerSecond);
    static std::wstring Time2String(unsigned long seconds);
    static std::wstring DownState2String(QelDownloadSpace::_QelDownloadStatus state);
    static std::wstring intTowstring(int value);
    static std::string ws2s(const std::wstring& text);

    // URL-encoded texts.
    static int BuildQelURLEncodeString(const char* text, char** out);
    static int BuildQelURLEncodeStringApkUpdate(const char* text, char** out);

    // Processes, windows, sibling programs, adb path.
    static int KillProcess(const wchar_t* exeName, int spareSelf);
    static int FindProcess(const wchar_t* exeName);
    static int RelativeProcessCheck();
    static unsigned long GetCurrentProcessParentId();
    static const wchar_t* GetCurrentAdbProcessPath(int (*filter)(const wchar_t* adbPath));
    static const wchar_t* GetCurrentQelAdbProcessPath(int (*filter)(const wchar_t* adbPath));
    static int CheckInstanceIsAlreadyExisted(const wchar_t* title, wchar_t* commandLine);
    static int CheckQelInstallerIsAlreadyExisted();
    static void NoticeQelInstaller(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelUpdate(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelGuide(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelDownload(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelPauseDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelRemoveDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static void NoticeQelResumeDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post);
    static int SendMsg(const wchar_t* text);
    static void Navigate(const wchar_t* url);

    // System facts, host id, disks, folders.
    static int IsWow64();
    static int IsVista();
    static const wchar_t* GetSystemName();
    static double GetQelInstallerVersion();
    static double GetQelPcClientVersion();
    static const char* GetHostID();
    static const char* GetSpecifiedIPAddress(char* buffer, unsigned length, const wchar_t* url);
    static unsigned long GetDiskInformation(const wchar_t* root);
    static unsigned long long GetCurrentDiskFreeSpace(const wchar_t* path);
    static unsigned long DeleteDirectory(const wchar_t* folder, int recursive);
    static int GetDriverDirectory(wchar_t (*folder)[260]);

    // Configuration files.
    static int ReadDownConfig(QelDownloadSpace::QelDownSetting* setting);
    static int SaveDownConfig(QelDownloadSpace::QelDownSetting* setting);
    static int RestoreDownConfig(QelDownloadSpace::QelDownSetting* setting);
    static int ReadBaseConfig(QelInstallerSpace::QelBaseSetting* setting);
    static int SaveBaseConfig(QelInstallerSpace::QelBaseSetting* setting);
    static int RestoreBaseConfig(QelInstallerSpace::QelBaseSetting* setting);
    static int ReadMarketConfig(QelInstallerSpace::QelMarketSetting* setting);
    static int SaveMarketConfig(QelInstallerSpace::QelMarketSetting* setting);
    static int RestoreMarketConfig(QelInstallerSpace::QelMarketSetting* setting);
    static int ReadUpdateConfig(QelNetSpace::_QelUpdateType type,
                                QelNetSpace::_UpdateElement* element, const wchar_t* path);
    static int NewReadUpdateConfigValue(QelNetSpace::_QelUpdateType type,
                                        QelNetSpace::_UpdateElement* element,
                                        const wchar_t* path);
    static std::wstring GetDownConfileFile();

    // Archives.
    static unsigned int UnZipOneFileR(const wchar_t* archivePath, const wchar_t* entryName, void** out);
    static void FreeOneFileR(void* buffer);
    static int UnZipAllFile(const wchar_t* destFolder, const wchar_t* archivePath, const wchar_t* label,
                            int number);
    static int UnZipOneFile(const wchar_t* archivePath, const wchar_t* entryName, const wchar_t* destPath);
    static std::string SetUnZipDataPckageSize(std::string text, int number);

    // Narrow-to-wide text (Simplified Chinese code page).
    static std::wstring s2ws(const std::string& text);

    // Shell registrations and component upkeep.
    static int CheckFileRelation(const wchar_t* extension, const wchar_t* progId, const wchar_t* programPath);
    static int RegisterFileRelation(const wchar_t* extension, const wchar_t* programPath, const wchar_t* progId,
                                    const wchar_t* icon, const wchar_t* description);
    static void UnRegisterFileRelation(const wchar_t* extension, const wchar_t* progId);
    static int CheckUrlProtocol(const wchar_t* programPath);
    static int RegisterUrlProtocol(const wchar_t* programPath);
    static void UnRegisterUrlProtocol();
    static int IsRegisterComponent();
    static int RegisterComponent();
    static int UnRegisterComponent();
    static void CheckQelComponent();

    // Icon images.
    static int InitGdiPlus(ULONG_PTR* token);
    static void UnitGdiPlus(ULONG_PTR& token);
    static int MergerIconFile(void* overlay, const unsigned char* data, unsigned long length,
                              unsigned char** out, unsigned long& outLength);
    static void FreeNewIconFile(unsigned char* data);
    static HBITMAP GetBitmapHandle(const unsigned char* data, unsigned long length, int edge);
    static void* GetBitmapFromFile(const wchar_t* path);
    static Gdiplus::Bitmap* GetDefaultFileRelationIcon(const wchar_t* path);
    static void FreeDefaultFileIconBuffer(Gdiplus::Bitmap* bitmap);

    // Download links and a statistics post.
    static wchar_t* BuildAppNameHyperLink(const wchar_t* appName, wchar_t* buffer, unsigned length);
    static wchar_t* GetDownloadCompletedTime(wchar_t* buffer, unsigned length);
    static int PostCsvString(std::vector<std::wstring>& fields, std::string type);

private:
    // Exported with the class, used only inside it.
    static int EnableDebugPrivilege();
    static unsigned long GetProcessId(const wchar_t* exeName);
    static int GetAdapterMac(wchar_t* buffer, unsigned count);
};

class QELUTILS_API QelUtilsGpk {
public:
    // Package manifests and update lists.
    static int IsApkOrGpkFile(const wchar_t* path);
    static int OpenApkFileRes(const wchar_t* apkPath, QelGpkSpace::QelApkFileRes* res);
    static void CloseApkFileRes(QelGpkSpace::QelApkFileRes* res);
    static int ParseGpkMainifest(const wchar_t* gpkPath, QelGpkSpace::QelGpkInfoElement* info);
    static int ParseXpkMainifest(const wchar_t* xpkPath, QelGpkSpace::QelGpkInfoElement* info);
    static int ParseGsvMainifest(const wchar_t* archiveAndName, QelGpkSpace::QelGpkInfoElement* info);
    static void ReleaseGpkMainifest(QelGpkSpace::QelGpkInfoElement* info);
    static void ReleaseXpkMainifest(QelGpkSpace::QelGpkInfoElement* info);
    static int BuildGpkMainifest(QelGpkSpace::QelGpkInfoElement* info, const wchar_t* outPath,
                                 QelGpkSpace::QelGpkBuildElement* request);
    static int ParseAppUpdateInfo(const char* json);
    static int ParseApkUpdateInfo(const char* xml, QelGpkSpace::QelAppUpdateOnline* update);
    static int BuildAppInfoToJson(QelGpkSpace::QelAppUpdateOnline* update, char** out);
    static std::string wstrTostr(const std::wstring& text);

    // Package unpack and data-folder copy.
    static std::wstring GetGpkDataPackageSize(const wchar_t* gpkPath, QelGpkSpace::QelUnZipGpkElement* element);
    static int UnZipGpkAllFile(const wchar_t* gpkPath, const wchar_t* destFolder,
                               QelGpkSpace::QelUnZipGpkElement* element);
    static unsigned long DeleteGpkTmpDir(const wchar_t* folder, int recursive);
    static int CopyFolder(const wchar_t* source, const wchar_t* dest, QelGpkSpace::QelCopyFileStatus* status);
    static void PrintfCopyStatus(unsigned& index, QelGpkSpace::QelCopyFileStatus* status);
    static int GetDataPacketFileCount(const wchar_t* folder, const wchar_t* subFolder, HANDLE cancelEvent);
    static void SetRunningTaskID(int taskId);
    static void UnzipCleanup();

    // Safety-data look-ups.
    static int GetQelApkPermission(void* document, double version, QelGpkSpace::QelApkPermission* permission);
    static int GetQelApkRate(void* document, QelGpkSpace::QelApkRateInfo* rate);
};

class QELUTILS_API QelUtilsStats {
public:
    // Statistics bodies.
    static int BuildQelInstallerUiRecordStats(QelStatsSpace::QELInstallerUIApplyInfo& record,
                                              const char* hostId, char** out);
    static int BuildQelGuideInfoStats(QelStatsSpace::QelGuideUIStats* record, const char* hostId, char** out);
    static int BuildQelUpdateInfoStats(QelStatsSpace::QelApkUpdateStats* record, const char* hostId, char** out);
    static int BuildQelInstallerUiGuideStats(QelStatsSpace::QelGuideStatictic& record, const char* hostId,
                                             char** out);
    static int BuildQelInstallerPcClientStats(QelStatsSpace::QelInstallerPcInfoStats* record,
                                              const char* hostId, char** out);
    static int BuildQelInstallerPhoneStats(QelStatsSpace::QelInstallerPhoneInfoStats* record,
                                           const char* hostId, char** out);
    static int BuildQelInstallerInstallStats(QelStatsSpace::AppInstallStats* record, const char* hostId,
                                             const char* imei, char** out);
    static int BuildQelErrorLogcatStats(const char* hostId, const char* packageName, int errorCode,
                                        const char* imei, char** out);
    static int BuildQelDownloadFileStats(QelStatsSpace::QelDownloadFileStats* record, const char* hostId,
                                         char** out);
    static int BuildQelWdjConnectStats(QelStatsSpace::QelWdjConnectStats* record, const char* hostId,
                                       char** out);
    static int GetQelInstallStatsInfo(QelStatsSpace::AppInstallStats* record,
                                      QelGpkSpace::QelGpkInfoElement* info);
    static void ReleaseQelStatsBuffer(char* buffer);

    // Statistics counter files.
    static int SaveStatsUIApplyInfoTemp(const QelStatsSpace::QELInstallerUIApplyInfo& info);
    static int ReadStatsUIApplyInfoTemp(QelStatsSpace::QELInstallerUIApplyInfo& info, int deleteAfterRead);
    static int SaveStatsUIGuideInfo(const QelStatsSpace::QelGuideStatictic& info);
    static int ReadStatsUIGuideInfo(QelStatsSpace::QelGuideStatictic& info, int deleteAfterRead);
    static void DeleteUIApplyInfoFile();
    static void DeleteUIGuideInfoFile();
};

class QELUTILS_API QelUtilsDownload {
public:
    // Download links and the download list file; the members hold nothing.
    int ParseQelDownloadUrl(const wchar_t* commandLine, QelDownloadSpace::QelDownLoadInfo* info);
    int ReadDownloadList(QelDownloadSpace::_QelDownloadTask** tasks);
    static int ReadDownloadList1(QelDownloadSpace::_QelDownloadTask** tasks);
    int WriteDownloadList(QelDownloadSpace::_QelDownloadTask* tasks, int count);
    void ReleseDownloadList(QelDownloadSpace::_QelDownloadTask*& tasks);
};

class QELUTILS_API QelUtilsDriver {
public:
    // Encoded data files. A document is released with CloseQelEncodeFile.
    static void* OpenQelEncodeFile(const wchar_t* path);
    static void CloseQelEncodeFile(void* document);
    static int GetQelDriverXmlInfo(QelDriverSpace::QelAndroidDeviceInfo* info);
};

class QELUTILS_API QelUtilsAppUpdate {
public:
    static int ParseQelAppUpdateInfo(const wchar_t* text);
};
