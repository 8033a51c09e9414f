// One archive entry into memory, the two resource files of an APK, and the
// package kind told by a file's entries.
#include "QelUtils.h"
#include "no_throw.h"
#include "zip_reader.h"

#include <cstdlib>
#include <cwchar>

using qel_internal::ZipReader;

namespace {

// Locate selects the entry that ReadCurrent then reads, so the two calls must stay in this order
// on the same reader. The block returned is the caller's to free.
void* ReadEntry(ZipReader& zip, const wchar_t* entryName, unsigned& size) {
    return zip.Locate(entryName) ? zip.ReadCurrent(size) : nullptr;
}

// Only the last dot counts, even one in a folder name: "C:\a.b\file" gives "b\file", which matches
// none of the known extensions.
const wchar_t* Extension(const wchar_t* path) {
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot ? dot + 1 : nullptr;
}

}  // namespace

// out is written only on success, so callers must test the returned size before using it. The
// block is then theirs and goes back through FreeOneFileR.
unsigned int QelUtilsBase::UnZipOneFileR(const wchar_t* archivePath, const wchar_t* entryName, void** out) {
    if (!archivePath || !entryName || !out) return 0;
    return qel_internal::NoThrow(0u, [&] {
        ZipReader zip(archivePath);
        unsigned size = 0;
        void* bytes = ReadEntry(zip, entryName, size);
        if (!bytes) return 0u;
        *out = bytes;
        return size;
    });
}

void QelUtilsBase::FreeOneFileR(void* buffer) { free(buffer); }

std::wstring QelUtilsBase::s2ws(const std::string& text) {
    if (text.empty()) return std::wstring();
    const UINT kSimplifiedChinese = 936;
    // The first call only measures, the second fills. Because the length is passed explicitly, n
    // counts no terminator: four bytes holding two Chinese characters give n = 2.
    int n = MultiByteToWideChar(kSimplifiedChinese, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(kSimplifiedChinese, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// Succeeds only with both entries in memory. When one is missing, CloseApkFileRes frees whatever
// res holds, so its pointers must be null or freeable on entry.
int QelUtilsGpk::OpenApkFileRes(const wchar_t* apkPath, QelGpkSpace::QelApkFileRes* res) {
    if (!apkPath || !*apkPath || !res) return 0;
    return qel_internal::NoThrow(0, [&] {
        ZipReader zip(apkPath);
        if (!zip.IsOpen()) return 0;
        res->manifestData = ReadEntry(zip, L"AndroidManifest.xml", res->manifestSize);
        if (res->manifestData) res->resourcesData = ReadEntry(zip, L"resources.arsc", res->resourcesSize);
        if (res->manifestData && res->resourcesData) return 1;
        CloseApkFileRes(res);
        return 0;
    });
}

void QelUtilsGpk::CloseApkFileRes(QelGpkSpace::QelApkFileRes* res) {
    if (!res) return;
    free(res->manifestData);
    free(res->resourcesData);
    // Clearing the pointers makes a second close harmless, as free accepts null.
    res->manifestData = res->resourcesData = nullptr;
    res->manifestSize = res->resourcesSize = 0;
}

int QelUtilsGpk::IsApkOrGpkFile(const wchar_t* path) {
    if (!path || !*path) return -1;
    const wchar_t* extension = Extension(path);
    // Other extensions are turned away before the file is opened, so -1 says nothing about whether
    // it exists; 0 means a fitting extension on a file that would not open as an archive.
    if (!extension || (_wcsicmp(extension, L"apk") != 0 && _wcsicmp(extension, L"gpk") != 0 &&
                       _wcsicmp(extension, L"zip") != 0 && _wcsicmp(extension, L"xpk") != 0))
        return -1;
    return qel_internal::NoThrow(0, [&] {
        ZipReader zip(path);
        if (!zip.IsOpen()) return 0;
        // The first entry found decides: an archive holding both AndroidManifest.xml and
        // manifest.xml is reported as 1, not 3.
        if (zip.Locate(L"AndroidManifest.xml")) return 1;
        if (zip.Locate(L"mainifest.dat")) return 2;
        if (zip.Locate(L"manifest.xml")) return 3;
        return -1;
    });
}
