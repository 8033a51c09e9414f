/*
 * Turns a package file into a small and a large icon. A request first looks for the icon bytes in
 * the database under the file's fileId, and only on a miss parses the package and stores what it
 * found. The bytes then become icons, either as copies of recently made ones or by decoding them
 * with GDI+. Database work shares one connection under a lock, while decoding runs outside it.
 * StartGdiplus must have run before bytes are decoded, and CloseIconCache and StopGdiplus undo the
 * shared state.
 */
#include "icon_producer.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "icon_cache.h"
#include "module.h"
#include "recent_icons.h"

#include <objidl.h>
#include <gdiplus.h>
#include <sqlite3.h>

#include <memory>
#include <new>
#include <string>

using namespace Gdiplus;

namespace deravezir {

namespace {

// One connection for the whole process, opened on the first request and
// kept: opening the file costs more than a cached lookup. Requests may come
// from several shell threads, and a row's transaction must not interleave
// with another request's statements, so each request holds the lock.
SRWLOCK g_cacheLock = SRWLOCK_INIT;
// Null until the first request and again after CloseIconCache; read and written only with
// g_cacheLock held.
sqlite3* g_cache = nullptr;

// The connection, opened if need be; called with the lock held.
sqlite3* SharedCache() {
    // A failed open leaves g_cache null, so the next request tries again.
    if (g_cache) return g_cache;
    const char* path = IconCacheDatabasePath();
    if (!path) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK || !db) {
        sqlite3_close(db);
        return nullptr;
    }
    g_cache = db;
    return g_cache;
}

// Releases the lock on every way out of a scope, early returns included. An SRW lock cannot be
// taken twice by one thread, so code that holds it must not call CloseIconCache.
class CacheLock {
public:
    CacheLock() { AcquireSRWLockExclusive(&g_cacheLock); }
    ~CacheLock() { ReleaseSRWLockExclusive(&g_cacheLock); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

// The icon bytes of one package and who frees them.
struct IconBytes {
    unsigned char* data = nullptr;
    unsigned size = 0;
    // Tells the two allocators apart: true for the copy QueryIconCache made, false for a buffer
    // from GetIconBuffer.
    bool cached = false;
    IconBytes() = default;
    IconBytes(const IconBytes&) = delete;
    IconBytes& operator=(const IconBytes&) = delete;
    ~IconBytes() {
        if (!data) return;
        if (cached)
            FreeCachedIcon(data);
        else
            FreeIconBuffer(data);
    }
};

// Parses the package, reads its icon entry and stores both in the cache.
bool ReadPackage(sqlite3* db, const wchar_t* fileName, int gpk, IconCacheRecord& record, IconBytes& icon) {
    // The nothrow form turns a lack of memory into a plain false.
    std::unique_ptr<QelGpkSpace::QelGpkInfoElement> info(new (std::nothrow) QelGpkSpace::QelGpkInfoElement());
    if (!info) return false;
    const bool parsed = gpk ? ParseGpkInfo(fileName, info.get()) : ParseApkInfo(fileName, info.get());
    if (parsed) {
        // A gpk keeps its icon under a fixed entry name; for an apk the parser supplies the path.
        const wchar_t* entry = gpk ? L"icon.png" : info->iconPath;
        icon.size = GetIconBuffer(fileName, entry, &icon.data);
        // Size 0 means no icon. Clearing the pointer makes the test below see that and keeps the
        // destructor from freeing anything.
        if (icon.size == 0) icon.data = nullptr;
        FillIconCacheRecord(info.get(), &record);
    }
    // Runs after a failed parse too, and only once iconPath has been used. The record holds copies
    // of the texts, so it outlives the information.
    if (gpk)
        FreeGpkInfo(info.get());
    else
        FreeApkInfo(info.get());
    if (!icon.data) return false;
    // The record only borrows the bytes; icon stays their owner.
    record.iconData = icon.data;
    record.iconSize = icon.size;
    // The result is ignored because the icon can be drawn without its row, for instance when
    // another process has stored the same fileId in the meantime.
    InsertIconCache(db, &record);
    return true;
}

// COM objects are given up through Release, not delete.
struct StreamRelease {
    void operator()(IStream* stream) const { stream->Release(); }
};

std::unique_ptr<IStream, StreamRelease> StreamOf(const unsigned char* bytes, unsigned count) {
    IStream* stream = nullptr;
    // TRUE lets the stream free its memory with its last reference.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    std::unique_ptr<IStream, StreamRelease> owned(stream);
    ULONG written = 0;
    LARGE_INTEGER start = {};
    // Writing leaves the position at the end, so the stream is rewound for the decoder to read
    // from the first byte.
    if (FAILED(stream->Write(bytes, count, &written)) || written != count ||
        FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
        return nullptr;
    return owned;
}


// An icon of exactly edge x edge pixels (the aspect ratio is not kept).
HICON IconOf(GpBitmap* bitmap, int edge) {
    GpImage* thumbnail = nullptr;
    if (DllExports::GdipGetImageThumbnail(bitmap, edge, edge, &thumbnail, nullptr, nullptr) != Ok || !thumbnail)
        return nullptr;
    HICON icon = nullptr;
    if (DllExports::GdipCreateHICONFromBitmap(static_cast<GpBitmap*>(thumbnail), &icon) != Ok) icon = nullptr;
    // The HICON is an object of its own, so the thumbnail can go before the icon is used.
    DllExports::GdipDisposeImage(thumbnail);
    return icon;
}

}  // namespace

int ProduceIconsFromPackage(const wchar_t* fileName, int gpk, unsigned fileId, HICON* large, HICON* small) {
    if (!fileName || !large || !small) return 0;
    IconCacheRecord record = {};
    record.fileId = fileId;
    IconBytes icon;
    {
        // The block frees the lock before any decoding, so other threads can use the cache while
        // this one works on its image.
        CacheLock lock;
        sqlite3* db = SharedCache();
        if (!db) return 0;
        if (QueryIconCache(db, &record)) {
            // Ownership of the looked-up copy passes to icon, whose destructor frees it on each
            // return below.
            icon.data = record.iconData;
            icon.size = record.iconSize;
            icon.cached = true;
        } else if (!ReadPackage(db, fileName, gpk, record, icon)) {
            return 0;
        }
    }
    // Comes after the lookup because kept icons are matched against the very bytes; a match saves
    // the decoding and scaling.
    if (RecentIcons(fileName, fileId, icon.data, icon.size, large, small)) return 1;
    if (!IconsFromPngBuffer(icon.data, icon.size, large, small)) return 0;
    RememberIcons(fileName, fileId, icon.data, icon.size, *large, *small);
    return 1;
}

namespace {

// GDI+ is started once for the process rather than for every request.
SRWLOCK g_gdiplusLock = SRWLOCK_INIT;
// Zero means GDI+ is not running; guarded by g_gdiplusLock.
ULONG_PTR g_gdiplusToken = 0;

}  // namespace

// Repeated calls do nothing while GDI+ runs. They are not counted, so a single StopGdiplus ends it
// for all users. After a failed start the token is 0 and the next call tries again.
void StartGdiplus() {
    AcquireSRWLockExclusive(&g_gdiplusLock);
    GdiplusStartupInput input;
    if (!g_gdiplusToken && GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Ok) g_gdiplusToken = 0;
    ReleaseSRWLockExclusive(&g_gdiplusLock);
}

void StopGdiplus() {
    AcquireSRWLockExclusive(&g_gdiplusLock);
    if (g_gdiplusToken) GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
    ReleaseSRWLockExclusive(&g_gdiplusLock);
}

void CloseIconCache() {
    CacheLock lock;
    // Closing null does nothing, so this may run before any request has opened the cache.
    sqlite3_close(g_cache);
    g_cache = nullptr;
}

int IconsFromPngBuffer(const unsigned char* bytes, unsigned count, HICON* large, HICON* small) {
    if (!bytes || count == 0 || !large || !small) return 0;
    // GDI+ may read from the stream as long as the bitmap lives, so the stream must outlast it;
    // the bitmap is disposed of below, before the stream goes out of scope.
    auto stream = StreamOf(bytes, count);
    if (!stream) return 0;
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromStream(stream.get(), &bitmap) != Ok || !bitmap) return 0;
    HICON smallIcon = IconOf(bitmap, kSmallIconEdge);
    // The large icon is tried only once the small one exists, so a failure leaves at most one icon
    // to destroy and the outputs untouched.
    HICON largeIcon = smallIcon ? IconOf(bitmap, kLargeIconEdge) : nullptr;
    DllExports::GdipDisposeImage(bitmap);
    if (!largeIcon) {
        if (smallIcon) DestroyIcon(smallIcon);
        return 0;
    }
    *small = smallIcon;
    *large = largeIcon;
    return 1;
}

int LoadFallbackIcons(const wchar_t* fileName, int gpk, HICON* large, HICON* small) {
    if (!fileName || !*fileName || !large || !small) return 0;
    std::wstring path = ModulePath();
    // Keeps the folder with its backslash: C:\dir\mod.dll becomes C:\dir\.
    path.erase(path.rfind(L'\\') + 1);
    path += gpk ? L"icon\\gpk.ico" : L"icon\\apk.ico";
    *small = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, kSmallIconEdge, kSmallIconEdge, LR_LOADFROMFILE));
    *large = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, kLargeIconEdge, kLargeIconEdge, LR_LOADFROMFILE));
    return 1;
}

}  // namespace deravezir
