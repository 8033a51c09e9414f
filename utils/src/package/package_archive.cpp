// One archive entry into memory, the two resource files of an APK, and the
// package kind told by a file's entries.
#include "QelUtils.h"
#include "core/no_throw.h"
#include "zip/crc32_fold.h"
#include "zip/mapped_bytes.h"
#include "zip/zip_reader.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

using qel_internal::ZipReader;

namespace {

// Stored tables this large are mapped rather than read: reading them costs
// a fresh page of memory per page of table.
const unsigned kMappedTableMin = 1u << 20;

void* ReadEntry(ZipReader& zip, const wchar_t* entryName, unsigned& size) {
    // Locate makes the entry the current one, and ReadCurrent works on that, so the order is
    // fixed.
    return zip.Locate(entryName) ? zip.ReadCurrent(size) : nullptr;
}

void ReleaseTable(void* table) {
    // The table is either a mapped view or a heap block; ReleaseMapped tells which by its result,
    // and only a block it did not release goes to free.
    if (!qel_internal::ReleaseMapped(table)) free(table);
}

// A large stored table is mapped, provided its checksum holds as a read's
// would; anything else is read.
void* ReadTable(ZipReader& zip, const wchar_t* apkPath, unsigned& size) {
    if (!zip.Locate(L"resources.arsc")) return nullptr;
    unsigned long long offset = 0;
    unsigned long crc = 0;
    unsigned stored = 0;
    // The threshold is 1 MiB (1 << 20 bytes); smaller or compressed tables take the reading path
    // below.
    if (zip.CurrentStoredSpan(offset, stored, crc) && stored >= kMappedTableMin) {
        char* view = qel_internal::MapWithZeroTail(apkPath, offset, stored, QelGpkSpace::kApkTableZeroTail);
        // The checksum covers just the entry's own bytes, not the zero tail behind them.
        if (view && qel_internal::Crc32(0, view, stored) == crc) {
            size = stored;
            return view;
        }
        // A failed mapping or checksum is not final: the view is given back and the entry is read
        // in the ordinary way.
        ReleaseTable(view);
    }
    return zip.ReadCurrent(size, QelGpkSpace::kApkTableZeroTail);
}

const wchar_t* Extension(const wchar_t* path) {
    // The last dot of the whole path counts, so C:\a.b\file yields "b\file", which matches no
    // known extension.
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot ? dot + 1 : nullptr;
}

}  // namespace

unsigned int QelUtilsBase::UnZipOneFileR(const wchar_t* archivePath, const wchar_t* entryName, void** out) {
    if (!archivePath || !entryName || !out) return 0;
    return qel_internal::NoThrow(0u, [&] {
        ZipReader zip(archivePath);
        unsigned size = 0;
        void* bytes = ReadEntry(zip, entryName, size);
        // On failure the caller's pointer stays unwritten; on success the caller owns the buffer
        // and returns it through FreeOneFileR.
        if (!bytes) return 0u;
        *out = bytes;
        return size;
    });
}

void QelUtilsBase::FreeOneFileR(void* buffer) { free(buffer); }

std::wstring QelUtilsBase::s2ws(const std::string& text) {
    if (text.empty()) return std::wstring();
    const UINT kSimplifiedChinese = 936;
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted: four bytes forming two Chinese characters give n = 2.
    int n = MultiByteToWideChar(kSimplifiedChinese, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(kSimplifiedChinese, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

int QelUtilsGpk::OpenApkFileRes(const wchar_t* apkPath, QelGpkSpace::QelApkFileRes* res) {
    if (!apkPath || !*apkPath || !res) return 0;
    return qel_internal::NoThrow(0, [&] {
        ZipReader zip(apkPath);
        if (!zip.IsOpen()) return 0;
        // The record should start zeroed: if this read fails, resourcesData still holds the
        // caller's value when CloseApkFileRes releases it.
        res->manifestData = ReadEntry(zip, L"AndroidManifest.xml", res->manifestSize);
        if (res->manifestData) res->resourcesData = ReadTable(zip, apkPath, res->resourcesSize);
        if (res->manifestData && res->resourcesData) return 1;
        // Also frees a manifest that was read when the table could not be, so a result of 0 leaves
        // nothing to close.
        CloseApkFileRes(res);
        return 0;
    });
}

void QelUtilsGpk::CloseApkFileRes(QelGpkSpace::QelApkFileRes* res) {
    if (!res) return;
    free(res->manifestData);
    ReleaseTable(res->resourcesData);
    // Cleared pointers allow a second close of the same record.
    res->manifestData = res->resourcesData = nullptr;
    res->manifestSize = res->resourcesSize = 0;
}

int QelUtilsGpk::IsApkOrGpkFile(const wchar_t* path) {
    if (!path || !*path) return -1;
    const wchar_t* extension = Extension(path);
    if (!extension || (_wcsicmp(extension, L"apk") != 0 && _wcsicmp(extension, L"gpk") != 0 &&
                       _wcsicmp(extension, L"zip") != 0 && _wcsicmp(extension, L"xpk") != 0))
        return -1;
    return qel_internal::NoThrow(0, [&] {
        ZipReader zip(path);
        // 0 means the file could not be opened; -1 means a wrong extension or none of the known
        // entries.
        if (!zip.IsOpen()) return 0;
        // The entries decide the kind, not the extension, so an APK named .zip still gives 1. The
        // first match wins: with both AndroidManifest.xml and manifest.xml the result is 1, not 3.
        if (zip.Locate(L"AndroidManifest.xml")) return 1;
        if (zip.Locate(L"mainifest.dat")) return 2;
        if (zip.Locate(L"manifest.xml")) return 3;
        return -1;
    });
}
