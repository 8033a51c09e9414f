#include "recent_icons.h"

#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace deravezir {

namespace {

// About 48 KiB a package: a few hundred packages, a large download folder.
const size_t kBudgetBytes = 16u << 20;

// A device-dependent copy of one of an icon's bitmaps, rows as
// GetBitmapBits and CreateBitmap have them (word-aligned).
struct BitmapCopy {
    int width = 0;
    int height = 0;
    UINT planes = 0;
    UINT bitsPerPixel = 0;
    std::vector<BYTE> bits;

    bool Take(HBITMAP bitmap) {
        BITMAP shape = {};
        if (!bitmap || !GetObjectW(bitmap, sizeof shape, &shape)) return false;
        width = shape.bmWidth;
        height = shape.bmHeight;
        planes = shape.bmPlanes;
        bitsPerPixel = shape.bmBitsPixel;
        const LONG rowBytes = (width * static_cast<LONG>(planes * bitsPerPixel) + 15) / 16 * 2;
        bits.resize(static_cast<size_t>(rowBytes) * height);
        return !bits.empty() && GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()) ==
                                    static_cast<LONG>(bits.size());
    }
    HBITMAP Make() const { return CreateBitmap(width, height, planes, bitsPerPixel, bits.data()); }
};

struct IconCopy {
    BitmapCopy mask;
    BitmapCopy color;

    bool Take(HICON icon) {
        ICONINFO info = {};
        if (!icon || !GetIconInfo(icon, &info)) return false;
        const bool taken = info.fIcon && info.hbmColor && mask.Take(info.hbmMask) && color.Take(info.hbmColor);
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        return taken;
    }
    HICON Make() const {
        ICONINFO info = {TRUE, 0, 0, mask.Make(), color.Make()};
        HICON icon = info.hbmMask && info.hbmColor ? CreateIconIndirect(&info) : nullptr;
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        return icon;
    }
    size_t Bytes() const { return mask.bits.size() + color.bits.size(); }
};

struct Entry {
    size_t pathBytes = 0;
    unsigned fileId = 0;
    int kind = 0;
    std::vector<unsigned char> iconBytes;  // what the icons were made from; empty without icons
    IconCopy large;
    IconCopy small;
    std::list<std::wstring>::iterator age;

    size_t Bytes() const { return sizeof(Entry) + pathBytes + iconBytes.size() + large.Bytes() + small.Bytes(); }
    bool MadeFrom(const unsigned char* bytes, unsigned count) const {
        return !iconBytes.empty() && iconBytes.size() == count && memcmp(iconBytes.data(), bytes, count) == 0;
    }
};

// Requests come from every shell thread of the process.
SRWLOCK g_lock = SRWLOCK_INIT;
std::unordered_map<std::wstring, Entry> g_entries;
std::list<std::wstring> g_ages;  // most recently used first
size_t g_bytes = 0;

class Lock {
public:
    Lock() { AcquireSRWLockExclusive(&g_lock); }
    ~Lock() { ReleaseSRWLockExclusive(&g_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// The entry of the file as it is now, made the most recent; null when the
// file is not known or has changed since.
Entry* Current(const wchar_t* path, unsigned fileId) {
    if (!path || fileId == 0) return nullptr;
    const auto found = g_entries.find(path);
    if (found == g_entries.end() || found->second.fileId != fileId) return nullptr;
    g_ages.splice(g_ages.begin(), g_ages, found->second.age);
    return &found->second;
}

// The file's entry, emptied when it was kept for other content.
Entry& Renewed(const wchar_t* path, unsigned fileId) {
    auto found = g_entries.find(path);
    if (found == g_entries.end()) {
        g_ages.push_front(path);
        found = g_entries.emplace(path, Entry()).first;
        found->second.age = g_ages.begin();
        found->second.pathBytes = 2 * (found->first.size() + 1) * sizeof(wchar_t);  // the key and its age
        g_bytes += found->second.Bytes();
    } else {
        g_ages.splice(g_ages.begin(), g_ages, found->second.age);
    }
    Entry& entry = found->second;
    if (entry.fileId != fileId) {
        g_bytes -= entry.Bytes();
        Entry renewed;
        renewed.pathBytes = entry.pathBytes;
        renewed.age = entry.age;
        renewed.fileId = fileId;
        entry = std::move(renewed);
        g_bytes += entry.Bytes();
    }
    return entry;
}

void Clear() {
    g_entries.clear();
    g_ages.clear();
    g_bytes = 0;
}

void KeepWithinBudget() {
    while (g_bytes > kBudgetBytes && g_ages.size() > 1) {
        const auto oldest = g_entries.find(g_ages.back());
        g_bytes -= oldest->second.Bytes();
        g_entries.erase(oldest);
        g_ages.pop_back();
    }
}

}  // namespace

int RecentKind(const wchar_t* path, unsigned fileId) {
    Lock lock;
    const Entry* entry = Current(path, fileId);
    return entry ? entry->kind : 0;
}

void RememberKind(const wchar_t* path, unsigned fileId, int kind) {
    if (!path || fileId == 0 || kind <= 0) return;
    Lock lock;
    try {
        Renewed(path, fileId).kind = kind;
        KeepWithinBudget();
    } catch (...) {  // out of memory: nothing is kept rather than half
        Clear();
    }
}

// The icons are made outside the lock: other shell threads need not wait
// for the window system.
int RecentIcons(const wchar_t* path, unsigned fileId, const unsigned char* bytes, unsigned count, HICON* large,
                HICON* small) {
    if (!bytes || count == 0 || !large || !small) return 0;
    IconCopy largeCopy, smallCopy;
    try {
        Lock lock;
        const Entry* entry = Current(path, fileId);
        if (!entry || !entry->MadeFrom(bytes, count)) return 0;
        largeCopy = entry->large;
        smallCopy = entry->small;
    } catch (...) {  // out of memory: the icons are made anew
        return 0;
    }
    HICON smallIcon = smallCopy.Make();
    HICON largeIcon = smallIcon ? largeCopy.Make() : nullptr;
    if (!largeIcon) {
        if (smallIcon) DestroyIcon(smallIcon);
        return 0;
    }
    *small = smallIcon;
    *large = largeIcon;
    return 1;
}

void RememberIcons(const wchar_t* path, unsigned fileId, const unsigned char* bytes, unsigned count, HICON large,
                   HICON small) {
    if (!path || fileId == 0 || !bytes || count == 0) return;
    IconCopy largeCopy, smallCopy;
    try {
        if (!largeCopy.Take(large) || !smallCopy.Take(small)) return;
    } catch (...) {  // out of memory: nothing is kept
        return;
    }
    Lock lock;
    try {
        Entry& entry = Renewed(path, fileId);
        g_bytes -= entry.Bytes();
        entry.iconBytes.assign(bytes, bytes + count);
        entry.large = std::move(largeCopy);
        entry.small = std::move(smallCopy);
        g_bytes += entry.Bytes();
        KeepWithinBudget();
    } catch (...) {  // out of memory: nothing is kept rather than half
        Clear();
    }
}

void ForgetRecentIcons() {
    Lock lock;
    Clear();
}

}  // namespace deravezir
