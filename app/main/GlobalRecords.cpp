// The process-wide records and values, in their order of construction.
#include "main/GlobalRecords.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <atomic>
#include <mutex>
#include <cstring>
#include <vector>

std::wstring g_strAdbCommandPrefix;
std::string g_strAaptValue;
const std::string g_strBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
std::string g_strStatChannel = "qel";
Gdiplus::GdiplusStartupInput g_gdiplusStartupInput;
ULONG_PTR g_gdiplusToken = 0;
std::string g_strDictionaryRequest;
CString g_strUninstallAppName;
CString g_strUninstallNote;
std::string g_strGsAgentLine;
CString g_strDeviceId;
CString g_strDeviceName;
std::wstring g_strDeviceSerial;
std::vector<std::wstring> g_vecImportedPaths;
std::vector<std::wstring> g_vecPendingImports;
std::map<std::string, std::string> g_mapGameDictionary;
std::wstring g_strPendingPackage;
std::vector<std::wstring> g_vecLocalSaves;
appInfostr g_CurPackage;
std::vector<appInfostr> g_vecPackages;
std::vector<_tagTaskInfo> g_vecBackupPicks;
std::vector<_tagTaskInfo> g_vecApps;
std::string g_strAgentIconPath;
std::string g_strSaveArchivePath;
// Plain new may leave simple fields unset, so ResetGpkInfo runs on the record during start-up; it
// returns its argument, which lets the address be taken in the same expression.
QelGpkSpace::QelGpkInfoElement* g_pGpkInfo = &ResetGpkInfo(*new QelGpkSpace::QelGpkInfoElement);
_tagDeviceIdentity* g_pDeviceIdentity = new _tagDeviceIdentity;
CString g_strPendingDownloadCommand;
CString g_strHomeUrl, g_strStoreUrl, g_strSavesUrl;
std::vector<std::string> g_vecCopyProgressParts;
_tagAdbPhoneProps g_AdbPhoneProps;
_tagPhoneInfo g_PhoneInfo;
_tagUserInfo g_UserInfo;
CString g_strWindowsName;
CString g_strMacAddress = L"-1";
CString g_strAppVersion = L"-1";
CString g_strSetDownloadFolder;
_tagTaskInfo* g_pUpdateTask = new _tagTaskInfo;

int g_bAutoInstall = 0;
int g_bAskBeforeUninstall = 1;
int g_bUninstallOneApp = 1;
int g_bPhoneConnected = 0;
int g_bDeviceReady = 0;
int g_bShowMySaves = 0;
int g_bShowNetSaves = 0;
int g_bInstallBusy = 0;
int g_bUninstallBusy = 0;

namespace {
std::atomic<int> g_nextTaskId{100};
}

// fetch_add returns the value before the addition: the first caller gets 100, the next 101, and
// two threads cannot get the same id.
int NextTaskId() { return g_nextTaskId.fetch_add(1); }

namespace {
// One lock serves all three records, so a copy of the phone properties also waits for a store of
// the user. Code that uses g_AdbPhoneProps, g_PhoneInfo or g_UserInfo directly does not take it.
std::mutex g_recordsLock;

template <class Record>
Record CopyUnderLock(const Record& record) {
    std::lock_guard<std::mutex> lock(g_recordsLock);
    // The returned copy is built before the lock is released, so no store can change the record
    // halfway through.
    return record;
}
template <class Record>
void StoreUnderLock(Record& record, const Record& value) {
    std::lock_guard<std::mutex> lock(g_recordsLock);
    record = value;
}
}  // namespace

_tagAdbPhoneProps CopyAdbPhoneProps() { return CopyUnderLock(g_AdbPhoneProps); }
void StoreAdbPhoneProps(const _tagAdbPhoneProps& props) { StoreUnderLock(g_AdbPhoneProps, props); }
_tagPhoneInfo CopyPhoneInfo() { return CopyUnderLock(g_PhoneInfo); }
void StorePhoneInfo(const _tagPhoneInfo& info) { StoreUnderLock(g_PhoneInfo, info); }
_tagUserInfo CopyUserInfo() { return CopyUnderLock(g_UserInfo); }
void StoreUserInfo(const _tagUserInfo& user) { StoreUnderLock(g_UserInfo, user); }

// Touches just the fields listed; the rest of the request keeps its contents. A 0 in the first
// character makes packagePath an empty text without clearing the characters behind it.
QelInstallCallBack& InitFixedFields(QelInstallCallBack& request) {
    request.packagePath[0] = 0;
    request.reserved1 = 0;
    request.reserved2 = 0;
    request.elapsedSeconds = 0;
    for (CString& text : request.callerTexts) text.Empty();
    request.reserved3 = -1;
    request.packageType = -1;
    request.result = -1;
    request.failed = 0;
    return request;
}

// Depends on the member order of QelGpkInfoElement: each ranged memset stops just before its end
// member, so reserved keeps its value. A member with a constructor must not be placed inside a
// range. The permissions pointer is set to null without a release, so an owner of that array has
// to free it before the call.
QelGpkSpace::QelGpkInfoElement& ResetGpkInfo(QelGpkSpace::QelGpkInfoElement& info) {
    info.label[0] = 0;
    info.permissionCount = 0;
    info.permissions = nullptr;
    info.iconPath[0] = 0;
    // From the density list through the 64-bit file size.
    std::memset(&info.densities, 0,
                offsetof(QelGpkSpace::QelGpkInfoElement, reserved) - offsetof(QelGpkSpace::QelGpkInfoElement, densities));
    // From the minimum SDK through the data-folder path.
    std::memset(&info.minSdkVersion, 0,
                offsetof(QelGpkSpace::QelGpkInfoElement, updateInfo) -
                    offsetof(QelGpkSpace::QelGpkInfoElement, minSdkVersion));
    std::memset(&info.updateInfo, 0, sizeof info.updateInfo);
    return info;
}

CString GetMacAddressText() {
    CString text = L"-1";
    ULONG size = 648;
    std::vector<unsigned char> buffer(size);
    // The size argument works both ways: if the buffer is too small, GetAdaptersInfo writes the
    // needed byte count into it and the second call uses that. If the second call fails too, the
    // text stays "-1".
    DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != ERROR_SUCCESS) return text;
    // Each turn overwrites the text, so the last adapter wins. Address bytes 00 1A 2B 3C 4D 5E
    // give "00-1a-2b-3c-4d-5e".
    for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next)
        text.Format(L"%02x-%02x-%02x-%02x-%02x-%02x", a->Address[0], a->Address[1], a->Address[2], a->Address[3],
                    a->Address[4], a->Address[5]);
    return text;
}

CString WindowsNameOf(DWORD major, DWORD minor) {
    if (major == 5 && minor == 0) return L"Windows2000";
    if (major == 5 && minor == 1) return L"WindowsXP";
    if (major == 5 && minor == 2) return L"Windows2003";
    if (major == 6 && minor == 0) return L"WindowsVista";
    if (major == 6 && minor == 1) return L"Windows7";
    if (major == 6 && minor == 2) return L"Windows8";
    if (major == 6 && minor == 3) return L"Windows8.1";
    // Any other pair ends here with an empty name, for example 10 and 0.
    return L"";
}

// What GetVersionExW reports from Windows 8.1 on depends on the program's manifest; without a
// matching entry it is 6.2, which gives "Windows8".
CString GetWindowsNameText() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&version)) return L"";
#pragma GCC diagnostic pop
    return WindowsNameOf(version.dwMajorVersion, version.dwMinorVersion);
}
