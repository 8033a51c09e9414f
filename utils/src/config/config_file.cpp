// QelConfig.ini in the per-user data folder, its built-in defaults, and the
// download folder that a host program sets in qelDownload.ini beside itself.
#include "config/config_file.h"

#include "QelUtils.h"
#include "core/module_state.h"

#include <cstdio>
#include <cwchar>

namespace qel_internal {

namespace {

// Serves settings from an ini file and falls back to built-in defaults for what the file does not
// hold. The one shared object is made at the first ConfigFile call and lives until
// DestroyConfigFile. Its constructor settles the file path and the defaults table; after that, the
// read methods try the file and then the matching restore method, while the write methods touch
// the file alone. Section and key names are matched without regard to case.
QelConfigFile* g_configFile;

bool SameNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

// size counts characters, terminator included: "12345" into a field of 4 leaves "123". text must
// not be null, and the field always ends up terminated unless size is 0.
void CopyToField(wchar_t* field, size_t size, const wchar_t* text) {
    if (size == 0) return;
    size_t n = wcsnlen(text, size - 1);
    wmemcpy(field, text, n);
    field[n] = L'\0';
}

QelConfigFile::QelConfigFile() {
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    // Leaving here assigns neither the path nor the defaults, so the table below exists only once
    // a path has been set.
    if (!folder) return;
    wchar_t path[MAX_PATH];
    if (_snwprintf(path, MAX_PATH, L"%s\\%s", folder, L"QelConfig.ini") < 0) return;
    path_ = path;

    // The host program's choice goes before the general download folder. It is looked up once per
    // object, so a later change to that ini shows only after DestroyConfigFile and a new
    // ConfigFile call.
    std::wstring savePath = QelUtilsBase::GetDownConfileFile();
    if (savePath.empty()) {
        const wchar_t* download = QelUtilsBase::GetQelDownloadPath();
        if (download) savePath = download;
    }
    // Values are kept as text for both kinds of reading; RestoreInt turns "5" into 5 when asked. A
    // pair missing here has no fallback, and the reads then return false.
    defaults_ = {
        {L"Download", L"DownloadTaskAutoLevel", L"1"},
        {L"Download", L"SavePath", savePath},
        {L"Download", L"MaxDownloadCount", L"5"},
        {L"Download", L"DownloadCompleteAudio", L"1"},
        {L"Download", L"InstallTaskAutoLevel", L"1"},
        {L"Installer", L"Startup", L"0"},
        {L"Installer", L"CheckAssociate", L"1"},
        {L"Installer", L"OnSdcard", L"1"},
        {L"Installer", L"AssociateFile", L"1"},
        {L"Installer", L"ShowIcon", L"1"},
        {L"Update", L"UpdataAutoLevel", L"1"},
        {L"Download", L"DownloadInfo", L"DownloadHistory.xml"},
        {L"Download", L"DownloadedSound", L"\\xl\\download-complete.wav"},
        {L"Market", L"Name", L"Market_PCINDEX.apk"},
        {L"Market", L"Downloaded", L"0"},
        {L"Market", L"Installed", L"0"},
    };
}

const QelConfigFile::Default* QelConfigFile::FindDefault(const wchar_t* section,
                                                         const wchar_t* key) const {
    // The returned pointer leads into defaults_, so it is good only as long as the table stays as
    // it is.
    for (const Default& entry : defaults_)
        if (SameNoCase(entry.section, section) && SameNoCase(entry.key, key)) return &entry;
    return nullptr;
}

// -1 from the file means "not there"; a value that is no number reads as 0.
bool QelConfigFile::ReadInt(const wchar_t* section, const wchar_t* key, int& field) const {
    if (!path_.empty()) {
        int value = static_cast<int>(GetPrivateProfileIntW(section, key, -1, path_.c_str()));
        if (value != -1) {
            field = value;
            return true;
        }
    }
    return RestoreInt(section, key, field);
}

// An empty value in the file counts as missing and brings the default back, so a setting with a
// default cannot be blanked through the file. size is in characters, and a longer value is cut to
// fit but still counts as found.
bool QelConfigFile::ReadText(const wchar_t* section, const wchar_t* key, wchar_t* field,
                             size_t size) const {
    if (!path_.empty() &&
        GetPrivateProfileStringW(section, key, L"", field, static_cast<DWORD>(size), path_.c_str()) > 0)
        return true;
    return RestoreText(section, key, field, size);
}

bool QelConfigFile::RestoreInt(const wchar_t* section, const wchar_t* key, int& field) const {
    const Default* entry = FindDefault(section, key);
    // Without a default the field is still overwritten, with -1; RestoreText leaves its field
    // alone in that case.
    field = entry ? _wtoi(entry->value.c_str()) : -1;
    return entry != nullptr;
}

bool QelConfigFile::RestoreText(const wchar_t* section, const wchar_t* key, wchar_t* field,
                                size_t size) const {
    const Default* entry = FindDefault(section, key);
    if (!entry) return false;
    CopyToField(field, size, entry->value.c_str());
    return true;
}

bool QelConfigFile::WriteInt(const wchar_t* section, const wchar_t* key, int value) const {
    // The longest int, -2147483648, takes 11 characters, so 16 hold it with its terminator.
    wchar_t text[16];
    _snwprintf(text, 16, L"%d", value);
    text[15] = L'\0';
    return !path_.empty() && WritePrivateProfileStringW(section, key, text, path_.c_str());
}

// The record's field may lack its terminator; only its own width is written.
bool QelConfigFile::WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* field,
                              size_t size) const {
    std::wstring value(field, wcsnlen(field, size));
    return !path_.empty() && WritePrivateProfileStringW(section, key, value.c_str(), path_.c_str());
}

// The reference is valid until DestroyConfigFile; callers should fetch it anew instead of keeping
// it.
QelConfigFile& ConfigFile() {
    if (!g_configFile) g_configFile = new QelConfigFile();
    return *g_configFile;
}

void DestroyConfigFile() {
    delete g_configFile;
    // Clearing the pointer lets a later ConfigFile call build a fresh object and makes a second
    // destroy harmless.
    g_configFile = nullptr;
}

}  // namespace qel_internal

std::wstring QelUtilsBase::GetDownConfileFile() {
    wchar_t path[MAX_PATH + 1] = {};
    // A null module means the process's executable, not the library holding this code. A count of
    // MAX_PATH means the path was cut, so it is not used.
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring ini(path);
    size_t slash = ini.rfind(L'\\');
    if (slash == std::wstring::npos) return std::wstring();
    // Keeps the backslash: C:\App\host.exe becomes C:\App\qelDownload.ini. The full path matters
    // because the profile functions look for a bare file name in the Windows folder.
    ini.erase(slash + 1);
    ini += L"qelDownload.ini";
    std::vector<wchar_t> savePath(4096, L'\0');
    GetPrivateProfileStringW(L"download", L"savepath", L"", savePath.data(),
                             static_cast<DWORD>(savePath.size()), ini.c_str());
    // Building the string from the pointer stops at the terminator instead of taking all 4096
    // characters. A missing file or key gives an empty string, which the constructor takes as no
    // choice made.
    return savePath.data();
}
