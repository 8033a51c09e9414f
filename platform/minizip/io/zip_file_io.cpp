// Minizip's file functions over a two-window read cache. Header fields come
// in reads of one to a few bytes, alternating between the central directory
// and each entry's local header, so each of the two keeps a window of its
// own; reads at least as large as a window go straight to the file.
#include "zip_file_io.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace zip_io {

const unsigned kWindowSize = 16 * 1024;

namespace {

struct Window {
    unsigned long long start = 0;
    unsigned length = 0;
    unsigned long long lastUse = 0;
    char bytes[kWindowSize];

    bool Holds(unsigned long long position) const {
        return position >= start && position < start + length;
    }
};

}  // namespace

struct CachedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    unsigned long long size = 0;
    unsigned long long position = 0;
    unsigned long long uses = 0;
    int error = 0;
    Window windows[2];
};

namespace {

bool ReadSome(CachedFile& file, unsigned long long offset, void* buffer, unsigned size, unsigned& got) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file.handle, buffer, size, &read, &at) && GetLastError() != ERROR_HANDLE_EOF) {
        file.error = 1;
        return false;
    }
    got = read;
    return true;
}

Window* WindowAt(CachedFile& file, unsigned long long position) {
    for (Window& window : file.windows)
        if (window.Holds(position)) return &window;
    return nullptr;
}

// A window starts at the position asked for, except when that lies just
// before another window: minizip looks for the directory's end records
// reading backwards from the end of the file, a kilobyte at a time.
unsigned long long WindowStart(const CachedFile& file) {
    for (const Window& window : file.windows)
        if (window.length && file.position < window.start && window.start - file.position < kWindowSize)
            return window.start > kWindowSize ? window.start - kWindowSize : 0;
    return file.position;
}

Window* Refill(CachedFile& file) {
    Window& oldest = file.windows[0].lastUse <= file.windows[1].lastUse ? file.windows[0] : file.windows[1];
    oldest.start = WindowStart(file);
    oldest.length = 0;
    unsigned got = 0;
    if (!ReadSome(file, oldest.start, oldest.bytes, kWindowSize, got)) return nullptr;
    oldest.length = got;
    return oldest.Holds(file.position) ? &oldest : nullptr;
}

// opaque, when set, receives the file opened.
voidpf ZCALLBACK Open(voidpf opaque, const void* path, int mode) {
    if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    HANDLE handle = CreateFileW(static_cast<const wchar_t*>(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    CachedFile* file = GetFileSizeEx(handle, &size) ? new (std::nothrow) CachedFile : nullptr;
    if (!file) {
        CloseHandle(handle);
        return nullptr;
    }
    file->handle = handle;
    file->size = static_cast<unsigned long long>(size.QuadPart);
    if (opaque) *static_cast<CachedFile**>(opaque) = file;
    return file;
}

uLong ZCALLBACK Read(voidpf, voidpf stream, void* buffer, uLong size) {
    CachedFile& file = *static_cast<CachedFile*>(stream);
    char* out = static_cast<char*>(buffer);
    uLong done = 0;
    // Nothing lies past the end: a damaged header that sends minizip reading
    // there a few bytes at a time must cost no file reads.
    while (done < size && file.position < file.size) {
        const uLong wanted = size - done;
        Window* window = WindowAt(file, file.position);
        if (!window && wanted >= kWindowSize) {
            unsigned got = 0;
            if (!ReadSome(file, file.position, out + done, wanted, got)) break;
            file.position += got;
            done += got;
            break;
        }
        if (!window && !(window = Refill(file))) break;
        window->lastUse = ++file.uses;
        const unsigned long long offset = file.position - window->start;
        const uLong part = static_cast<uLong>(
            wanted < window->length - offset ? wanted : window->length - offset);
        memcpy(out + done, window->bytes + offset, part);
        file.position += part;
        done += part;
    }
    return done;
}

uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<CachedFile*>(stream)->position; }

long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    CachedFile& file = *static_cast<CachedFile*>(stream);
    unsigned long long base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = file.position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = file.size; break;
    default: return -1;
    }
    file.position = base + offset;
    return 0;
}

int ZCALLBACK Close(voidpf, voidpf stream) {
    CachedFile* file = static_cast<CachedFile*>(stream);
    const int result = CloseHandle(file->handle) ? 0 : -1;
    delete file;
    return result;
}

int ZCALLBACK TestError(voidpf, voidpf stream) { return static_cast<CachedFile*>(stream)->error; }

}  // namespace

unzFile OpenForReading(const wchar_t* path, CachedFile** file) {
    if (!path || !*path) return nullptr;
    // Minizip keeps the opaque pointer with the handle, but only Open, which
    // it calls once, here, reads it.
    CachedFile* opened = nullptr;
    zlib_filefunc64_def functions = {Open, Read, Write, Tell, Seek, Close, TestError, &opened};
    unzFile zip = unzOpen2_64(path, &functions);
    unz_global_info64 info;
    if (zip && (unzGetGlobalInfo64(zip, &info) != UNZ_OK || info.number_entry > kMaxEntries)) {
        unzClose(zip);
        return nullptr;
    }
    if (file) *file = zip ? opened : nullptr;
    return zip;
}

bool ReadAt(CachedFile* file, unsigned long long offset, void* buffer, size_t size) {
    const DWORD kMaxRead = 1u << 30;
    char* out = static_cast<char*>(buffer);
    while (file && size > 0 && offset < file->size && size <= file->size - offset) {
        const unsigned part = static_cast<unsigned>(size < kMaxRead ? size : kMaxRead);
        unsigned got = 0;
        if (!ReadSome(*file, offset, out, part, got) || got == 0) return false;
        offset += got;
        out += got;
        size -= got;
    }
    return size == 0;
}

unsigned long long SizeOf(const CachedFile* file) { return file ? file->size : 0; }

}  // namespace zip_io
