// The download, installer and market settings records and QelConfig.ini.
// Every key is visited even after one fails, so a record is always filled
// as far as the file and the defaults allow.
#include "QelUtils.h"
#include "config_file.h"

#include <iterator>

using qel_internal::ConfigFile;
using qel_internal::QelConfigFile;

namespace {

const wchar_t kDownload[] = L"Download";
const wchar_t kInstaller[] = L"Installer";
const wchar_t kMarket[] = L"Market";

// Deduces the field's length in characters from the array type, so call sites cannot pass a size
// that disagrees with the record. The restore and write helpers below do the same.
template <size_t N>
bool ReadTextField(const QelConfigFile& config, const wchar_t* section, const wchar_t* key,
                   wchar_t (&field)[N]) {
    return config.ReadText(section, key, field, N);
}

template <size_t N>
bool RestoreTextField(const QelConfigFile& config, const wchar_t* section, const wchar_t* key,
                      wchar_t (&field)[N]) {
    return config.RestoreText(section, key, field, N);
}

// The array is const here, since writing only reads the field.
template <size_t N>
bool WriteTextField(const QelConfigFile& config, const wchar_t* section, const wchar_t* key,
                    const wchar_t (&field)[N]) {
    return config.WriteText(section, key, field, N);
}

}  // namespace

int QelUtilsBase::ReadDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    // Starts as true because the host path branch below makes no key read that could fail.
    bool ok = true;
    std::wstring hostSavePath = GetDownConfileFile();
    // A path from the host takes precedence over the SavePath key, which is then not read at all.
    // Only an empty host path falls back to the file and the defaults.
    if (!hostSavePath.empty())
        qel_internal::CopyToField(setting->SavePath, std::size(setting->SavePath),
                                  hostSavePath.c_str());
    else
        ok &= ReadTextField(config, kDownload, L"SavePath", setting->SavePath);
    // &= evaluates its right side whatever ok holds, which is what keeps the later reads going. If
    // this read fails, ok becomes false, the four keys below are still filled, and the method
    // returns 0. Rewriting it as ok = ok && ... would stop at the first failure.
    ok &= config.ReadInt(kDownload, L"MaxDownloadCount", setting->MaxDownloadCount);
    ok &= config.ReadInt(kDownload, L"DownloadTaskAutoLevel", setting->DownloadTaskAutoLevel);
    ok &= config.ReadInt(kDownload, L"DownloadCompleteAudio", setting->DownloadCompleteAudio);
    ok &= ReadTextField(config, kDownload, L"DownloadInfo", setting->DownloadInfo);
    ok &= ReadTextField(config, kDownload, L"DownloadedSound", setting->DownloadedSound);
    return ok ? 1 : 0;
}

// Writes the record as it stands, including a SavePath that ReadDownConfig took from the host.
int QelUtilsBase::SaveDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    // The first result seeds ok and the others are folded into it. Each key is a write of its own,
    // so a 0 means that at least one failed, not that the file is unchanged: keys that succeeded
    // stay written.
    bool ok = WriteTextField(config, kDownload, L"SavePath", setting->SavePath);
    ok &= config.WriteInt(kDownload, L"MaxDownloadCount", setting->MaxDownloadCount);
    ok &= config.WriteInt(kDownload, L"DownloadTaskAutoLevel", setting->DownloadTaskAutoLevel);
    ok &= config.WriteInt(kDownload, L"DownloadCompleteAudio", setting->DownloadCompleteAudio);
    ok &= WriteTextField(config, kDownload, L"DownloadInfo", setting->DownloadInfo);
    ok &= WriteTextField(config, kDownload, L"DownloadedSound", setting->DownloadedSound);
    return ok ? 1 : 0;
}

// Does not consult GetDownConfileFile, so a host path plays no part in what SavePath is restored
// to.
int QelUtilsBase::RestoreDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = RestoreTextField(config, kDownload, L"SavePath", setting->SavePath);
    ok &= config.RestoreInt(kDownload, L"MaxDownloadCount", setting->MaxDownloadCount);
    ok &= config.RestoreInt(kDownload, L"DownloadTaskAutoLevel", setting->DownloadTaskAutoLevel);
    ok &= config.RestoreInt(kDownload, L"DownloadCompleteAudio", setting->DownloadCompleteAudio);
    ok &= RestoreTextField(config, kDownload, L"DownloadInfo", setting->DownloadInfo);
    ok &= RestoreTextField(config, kDownload, L"DownloadedSound", setting->DownloadedSound);
    return ok ? 1 : 0;
}

// All five fields are integers, so a key with no value shows up as -1 in its own field. If only
// ShowIcon has none, the method returns 0 with ShowIcon at -1 and the other four usable.
int QelUtilsBase::ReadBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = config.ReadInt(kInstaller, L"Startup", setting->Startup);
    ok &= config.ReadInt(kInstaller, L"CheckAssociate", setting->CheckAssociate);
    ok &= config.ReadInt(kInstaller, L"OnSdcard", setting->OnSdcard);
    ok &= config.ReadInt(kInstaller, L"AssociateFile", setting->AssociateFile);
    ok &= config.ReadInt(kInstaller, L"ShowIcon", setting->ShowIcon);
    return ok ? 1 : 0;
}

// Values go to WriteInt without a range check. A -1 left by a failed read would be passed on like
// any other number, so look at the read's result before saving the same record.
int QelUtilsBase::SaveBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = config.WriteInt(kInstaller, L"Startup", setting->Startup);
    ok &= config.WriteInt(kInstaller, L"CheckAssociate", setting->CheckAssociate);
    ok &= config.WriteInt(kInstaller, L"OnSdcard", setting->OnSdcard);
    ok &= config.WriteInt(kInstaller, L"AssociateFile", setting->AssociateFile);
    ok &= config.WriteInt(kInstaller, L"ShowIcon", setting->ShowIcon);
    return ok ? 1 : 0;
}

// Overwrites the caller's record and does not call the write functions itself; storing the
// restored values takes a separate SaveBaseConfig.
int QelUtilsBase::RestoreBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = config.RestoreInt(kInstaller, L"Startup", setting->Startup);
    ok &= config.RestoreInt(kInstaller, L"CheckAssociate", setting->CheckAssociate);
    ok &= config.RestoreInt(kInstaller, L"OnSdcard", setting->OnSdcard);
    ok &= config.RestoreInt(kInstaller, L"AssociateFile", setting->AssociateFile);
    ok &= config.RestoreInt(kInstaller, L"ShowIcon", setting->ShowIcon);
    return ok ? 1 : 0;
}

// On a 0 result the two counters can still be told apart by their -1, but Name has no such marker
// documented.
int QelUtilsBase::ReadMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = ReadTextField(config, kMarket, L"Name", setting->Name);
    ok &= config.ReadInt(kMarket, L"Downloaded", setting->Downloaded);
    ok &= config.ReadInt(kMarket, L"Installed", setting->Installed);
    return ok ? 1 : 0;
}

// Name is handed over with its full array length, and the two integers follow even if that write
// failed.
int QelUtilsBase::SaveMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = WriteTextField(config, kMarket, L"Name", setting->Name);
    ok &= config.WriteInt(kMarket, L"Downloaded", setting->Downloaded);
    ok &= config.WriteInt(kMarket, L"Installed", setting->Installed);
    return ok ? 1 : 0;
}

// Same key order as the read and the save. A key added to the record has to be added to all three
// methods, or it will be read but not saved or restored.
int QelUtilsBase::RestoreMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    if (!setting) return 0;
    const QelConfigFile& config = ConfigFile();
    bool ok = RestoreTextField(config, kMarket, L"Name", setting->Name);
    ok &= config.RestoreInt(kMarket, L"Downloaded", setting->Downloaded);
    ok &= config.RestoreInt(kMarket, L"Installed", setting->Installed);
    return ok ? 1 : 0;
}
