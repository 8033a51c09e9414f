// The GPK manifest "mainifest.dat": a JSON object in the styled writer's
// layout, texts in the ANSI code page, stored text-coded without URL coding.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "core/no_throw.h"
#include "text/json_text.h"
#include "text/record_text.h"

#include <cstdlib>

using namespace qel_internal;

namespace {

// Written to each manifest; the reader stores whatever version it finds without comparing it.
const int kManifestVersion = 1000;
// Stands in for an SDK version of 0, both when writing and when reading.
const int kDefaultSdk = 3;

std::string AnsiOrError(const std::wstring& text) {
    std::string ansi = WideToAnsi(text);
    return ansi.empty() ? std::string("error") : ansi;
}

int DensityMask(const QelGpkSpace::QelGpkInfoElement& info) {
    // Without a density list all four bits are set: 1 + 2 + 4 + 8 = 15. A list with 160 and 240
    // gives 2 + 4 = 6, and one with only other values gives 0.
    if (!info.densities || info.densityCount < 1) return 15;
    int mask = 0;
    for (int i = 0; i < info.densityCount; ++i) {
        switch (info.densities[i]) {
            case 120: mask |= 1; break;
            case 160: mask |= 2; break;
            case 240: mask |= 4; break;
            case 320: mask |= 8; break;
            default: break;
        }
    }
    return mask;
}

Json::Value ManifestJson(const QelGpkSpace::QelGpkInfoElement& info,
                         const QelGpkSpace::QelGpkBuildElement& request) {
    Json::Value root(Json::objectValue);
    root["gpkVersion"] = kManifestVersion;

    // Indexing adds the member and returns a reference to it, so the assignments below fill root
    // in place.
    Json::Value& apk = root["apkBaseInfo"];
    apk["appName"] = AnsiOrError(FieldText(info.label));
    // Size and checksum come from the file named in the request, not from info; the cast keeps the
    // low 32 bits of the size.
    apk["appSize"] = Json::UInt(static_cast<unsigned>(QelUtilsBase::CalcFileSize(request.apkPath)));
    apk["packageName"] = AnsiOrError(FieldText(info.updateInfo.packageName));
    apk["versionName"] = AnsiOrError(FieldText(info.updateInfo.versionName));
    // A negative code is written as a large unsigned number: -1 becomes 4294967295, which TakeInt
    // does not accept when reading back.
    apk["versionCode"] = Json::UInt(static_cast<unsigned>(info.updateInfo.versionCode));
    // Without permissions the member is left out altogether, and the reader then leaves the
    // record's list alone.
    if (info.permissions && info.permissionCount > 0) {
        Json::Value& names = apk["permissionName"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < info.permissionCount; ++i) {
            Json::Value entry(Json::objectValue);
            // An empty permission name stays empty here instead of becoming "error".
            entry["name"] = WideToAnsi(FieldText(info.permissions[i]));
            names.append(entry);
        }
    }

    root["dataBaseInfo"]["copyPath"] = AnsiOrError(FieldText(request.copyPath));

    Json::Value& gpk = root["gpkBaseInfo"];
    gpk["sdkVersion"] = Json::UInt(static_cast<unsigned>(info.minSdkVersion ? info.minSdkVersion : kDefaultSdk));
    gpk["cpuType"] = request.cpuType;
    gpk["screenDensity"] = DensityMask(info);
    // FillRecord does not read this value or the two flags below back into the record.
    gpk["opglVersion"] = info.opglVersion;
    gpk["autoFocus"] = info.autoFocus ? 1 : 0;
    gpk["sensorGravity"] = info.sensorGravity ? 1 : 0;

    root["dataValidation"]["apkCRC32"] = Json::UInt(QelUtilsBase::CalcFileCrc(request.apkPath));
    root["gpkAuthor"]["userName"] = AnsiOrError(FieldText(request.userName));
    return root;
}

bool WriteWholeFile(const wchar_t* path, const std::string& bytes) {
    // An existing file is emptied at once, and share mode 0 keeps others from opening it until the
    // handle is closed.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure; what was written by then stays on disk.
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The reader keeps only values of the expected JSON type; the JSON reader
// holds non-negative values up to the largest 32-bit int as int values.
bool IsPlainInt(const Json::Value& value) { return value.type() == Json::intValue && value.isInt(); }

void TakeInt(const Json::Value& value, int& field) {
    // A value of another type or beyond the int range leaves the field as it was.
    if (IsPlainInt(value)) field = value.asInt();
}

template <size_t N>
void TakeText(const Json::Value& value, wchar_t (&field)[N]) {
    if (value.isString()) CopyToField(field, AnsiToWide(value.asString()));
}

// The checksum uses all 32 bits: above the largest int it is taken unsigned.
void TakeCrc(const Json::Value& value, unsigned int& field) {
    // The type test keeps out booleans and reals such as 5.0. A checksum of 3000000000 exceeds
    // 2147483647 and is taken by the unsigned branch; a negative one such as -1 takes the other
    // branch and becomes 4294967295.
    const bool integer = value.type() == Json::intValue || value.type() == Json::uintValue;
    if (integer && value.isUInt()) field = value.asUInt();
    else if (IsPlainInt(value)) field = static_cast<unsigned int>(value.asInt());
}

void TakePermissions(const Json::Value& names, QelGpkSpace::QelGpkInfoElement& info) {
    if (!names.isArray() || names.empty()) return;
    const Json::ArrayIndex count = names.size();
    // The element size is one row of 128 characters. Zeroed memory makes a row without a usable
    // name an empty, terminated string.
    auto* list = static_cast<wchar_t(*)[128]>(calloc(count, sizeof *info.permissions));
    if (!list) return;
    for (Json::ArrayIndex i = 0; i < count; ++i) TakeText(JsonMember(names[i], "name"), list[i]);
    // The record now owns the list, and ReleaseGpkMainifest frees it. An earlier pointer is
    // overwritten without being freed, so release a record before filling it again.
    info.permissions = list;
    info.permissionCount = static_cast<int>(count);
}

// Fields whose value is not usable keep what the caller put there, so the record should hold
// sensible defaults beforehand.
void FillRecord(const Json::Value& root, QelGpkSpace::QelGpkInfoElement& info) {
    TakeInt(JsonMember(root, "gpkVersion"), info.gpkVersion);

    const Json::Value& apk = JsonMember(root, "apkBaseInfo");
    TakeText(JsonMember(apk, "appName"), info.label);
    // A size above 2147483647 does not fit the field and leaves it unchanged.
    TakeInt(JsonMember(apk, "appSize"), info.appSize);
    TakeText(JsonMember(apk, "packageName"), info.updateInfo.packageName);
    TakeText(JsonMember(apk, "versionName"), info.updateInfo.versionName);
    TakeInt(JsonMember(apk, "versionCode"), info.updateInfo.versionCode);
    TakePermissions(JsonMember(apk, "permissionName"), info);

    TakeText(JsonMember(JsonMember(root, "dataBaseInfo"), "copyPath"), info.copyPath);

    const Json::Value& gpk = JsonMember(root, "gpkBaseInfo");
    const Json::Value& sdk = JsonMember(gpk, "sdkVersion");
    // Not TakeInt, because a stored 0 has to become the default SDK version 3.
    if (IsPlainInt(sdk)) info.minSdkVersion = sdk.asInt() ? sdk.asInt() : kDefaultSdk;
    TakeInt(JsonMember(gpk, "cpuType"), info.cpuType);
    // The combined mask is stored as it is; the list of densities is not rebuilt from it.
    TakeInt(JsonMember(gpk, "screenDensity"), info.screenDensity);

    TakeCrc(JsonMember(JsonMember(root, "dataValidation"), "apkCRC32"), info.apkCrc32);
}

}  // namespace

int QelUtilsGpk::BuildGpkMainifest(QelGpkSpace::QelGpkInfoElement* info, const wchar_t* outPath,
                                   QelGpkSpace::QelGpkBuildElement* request) {
    if (!info || !outPath || !request) return 0;
    return NoThrow(0, [&] {
        const std::string json = JsonStyledText(ManifestJson(*info, *request));
        // Text and coding are finished before the file is opened, so a failure in either leaves an
        // existing file at outPath untouched.
        if (json.empty()) return 0;
        const std::string coded = QelTextEncode(json, 0);
        return !coded.empty() && WriteWholeFile(outPath, coded) ? 1 : 0;
    });
}

int QelUtilsGpk::ParseGpkMainifest(const wchar_t* gpkPath, QelGpkSpace::QelGpkInfoElement* info) {
    if (!gpkPath || !info) return 0;
    return NoThrow(0, [&] {
        void* bytes = nullptr;
        const unsigned size = QelUtilsBase::UnZipOneFileR(gpkPath, L"mainifest.dat", &bytes);
        if (size == 0) return 0;
        // The copy lets the archive buffer be freed at once, before any of the later returns, and
        // gives the decoder a terminated string.
        const std::string coded(static_cast<const char*>(bytes), size);
        QelUtilsBase::FreeOneFileR(bytes);
        std::string plain;
        Json::Value root;
        if (!QelTextDecode(coded.c_str(), static_cast<int>(size), plain) || plain.empty()) return 0;
        if (!JsonParse(plain, root)) return 0;
        // The record is first touched here, after unpacking, decoding and parsing have succeeded;
        // an earlier return leaves it unchanged.
        FillRecord(root, *info);
        return 1;
    });
}

void QelUtilsGpk::ReleaseGpkMainifest(QelGpkSpace::QelGpkInfoElement* info) {
    if (!info) return;
    // Pairs with the calloc in TakePermissions, so a list from another allocator must not be in
    // the record. Clearing both fields afterwards makes a second call harmless.
    if (info->permissions && info->permissionCount) free(info->permissions);
    info->permissions = nullptr;
    info->permissionCount = 0;
}

void QelUtilsGpk::ReleaseXpkMainifest(QelGpkSpace::QelGpkInfoElement* info) { ReleaseGpkMainifest(info); }
