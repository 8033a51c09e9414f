// The download, installer and market settings records and QelConfig.ini.
// Every key is visited even after one fails, so a record is always filled
// as far as the file and the defaults allow. Each record's keys are listed
// once; reading, saving and restoring walk the same list.
#include "QelUtils.h"
#include "config/config_file.h"

#include <iterator>

using qel_internal::ConfigFile;
using qel_internal::QelConfigFile;

namespace {

const wchar_t kDownload[] = L"Download";
const wchar_t kInstaller[] = L"Installer";
const wchar_t kMarket[] = L"Market";

// One operation on the keys of one section, for int and fixed-width text
// fields alike.
struct SectionKeys {
    // Looking up ConfigFile() here means that building any key set creates the configuration
    // object if it does not exist yet. Both members are views that own nothing, and the section
    // name must outlive the key set, as the file-level constants do.
    explicit SectionKeys(const wchar_t* name) : config(ConfigFile()), section(name) {}
    const QelConfigFile& config;
    const wchar_t* section;
};

// The three key sets share one call shape, so the list templates below accept any of them and the
// type alone decides the operation. The int overload and the array overload keep the lists
// uniform. N is taken from the field's declaration, so the size passed on is its length in
// characters; a plain pointer would match neither overload.
struct ReadKeys : SectionKeys {
    using SectionKeys::SectionKeys;
    bool operator()(const wchar_t* key, int& field) const { return config.ReadInt(section, key, field); }
    template <size_t N>
    bool operator()(const wchar_t* key, wchar_t (&field)[N]) const {
        return config.ReadText(section, key, field, N);
    }
};

struct RestoreKeys : SectionKeys {
    using SectionKeys::SectionKeys;
    bool operator()(const wchar_t* key, int& field) const { return config.RestoreInt(section, key, field); }
    template <size_t N>
    bool operator()(const wchar_t* key, wchar_t (&field)[N]) const {
        return config.RestoreText(section, key, field, N);
    }
};

struct WriteKeys : SectionKeys {
    using SectionKeys::SectionKeys;
    // The field is passed on by value and is not changed. It is a non-const reference here so that
    // the signature matches those of the read and restore sets.
    bool operator()(const wchar_t* key, int& field) const { return config.WriteInt(section, key, field); }
    template <size_t N>
    bool operator()(const wchar_t* key, wchar_t (&field)[N]) const {
        return config.WriteText(section, key, field, N);
    }
};

// The download keys after SavePath, which the host's own file may override.
template <typename Keys>
bool DownloadKeysAfterSavePath(QelDownloadSpace::QelDownSetting& s, const Keys& keys) {
    bool ok = keys(L"MaxDownloadCount", s.MaxDownloadCount);
    // The call stands left of && so that it runs even when ok is already false. If
    // MaxDownloadCount failed, DownloadTaskAutoLevel is still visited and the result stays false;
    // with the operands swapped, the remaining keys would be skipped.
    ok = keys(L"DownloadTaskAutoLevel", s.DownloadTaskAutoLevel) && ok;
    ok = keys(L"DownloadCompleteAudio", s.DownloadCompleteAudio) && ok;
    ok = keys(L"DownloadInfo", s.DownloadInfo) && ok;
    return keys(L"DownloadedSound", s.DownloadedSound) && ok;
}

template <typename Keys>
int DownloadKeys(QelDownloadSpace::QelDownSetting* s) {
    // Tested before the key set is built, so a null record returns 0 without creating the
    // configuration object.
    if (!s) return 0;
    const Keys keys(kDownload);
    bool ok = keys(L"SavePath", s->SavePath);
    // && binds tighter than ?:, so this gives 1 only when SavePath and the later keys all
    // succeeded.
    return DownloadKeysAfterSavePath(*s, keys) && ok ? 1 : 0;
}

template <typename Keys>
int BaseKeys(QelInstallerSpace::QelBaseSetting* s) {
    if (!s) return 0;
    const Keys keys(kInstaller);
    bool ok = keys(L"Startup", s->Startup);
    ok = keys(L"CheckAssociate", s->CheckAssociate) && ok;
    ok = keys(L"OnSdcard", s->OnSdcard) && ok;
    ok = keys(L"AssociateFile", s->AssociateFile) && ok;
    return keys(L"ShowIcon", s->ShowIcon) && ok ? 1 : 0;
}

template <typename Keys>
int MarketKeys(QelInstallerSpace::QelMarketSetting* s) {
    if (!s) return 0;
    const Keys keys(kMarket);
    bool ok = keys(L"Name", s->Name);
    ok = keys(L"Downloaded", s->Downloaded) && ok;
    return keys(L"Installed", s->Installed) && ok ? 1 : 0;
}

}  // namespace

int QelUtilsBase::ReadDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    // Needed here as well as in DownloadKeys, because the host path branch writes to the record
    // directly.
    if (!setting) return 0;
    const std::wstring hostSavePath = GetDownConfileFile();
    if (hostSavePath.empty()) return DownloadKeys<ReadKeys>(setting);
    // The SavePath key is not looked up in this branch, so its absence cannot turn the result into
    // 0. A path longer than the field is cut to fit.
    qel_internal::CopyToField(setting->SavePath, std::size(setting->SavePath), hostSavePath.c_str());
    return DownloadKeysAfterSavePath(*setting, ReadKeys(kDownload)) ? 1 : 0;
}

int QelUtilsBase::SaveDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    return DownloadKeys<WriteKeys>(setting);
}

// GetDownConfileFile is not asked here, so unlike a read, a restore takes SavePath through
// RestoreText like the other text keys.
int QelUtilsBase::RestoreDownConfig(QelDownloadSpace::QelDownSetting* setting) {
    return DownloadKeys<RestoreKeys>(setting);
}

int QelUtilsBase::ReadBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    return BaseKeys<ReadKeys>(setting);
}

int QelUtilsBase::SaveBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    return BaseKeys<WriteKeys>(setting);
}

int QelUtilsBase::RestoreBaseConfig(QelInstallerSpace::QelBaseSetting* setting) {
    return BaseKeys<RestoreKeys>(setting);
}

int QelUtilsBase::ReadMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    return MarketKeys<ReadKeys>(setting);
}

int QelUtilsBase::SaveMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    return MarketKeys<WriteKeys>(setting);
}

int QelUtilsBase::RestoreMarketConfig(QelInstallerSpace::QelMarketSetting* setting) {
    return MarketKeys<RestoreKeys>(setting);
}
