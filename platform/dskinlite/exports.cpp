// The kit's exported functions.
#include "dskinlite.h"
#include "skinned.h"

#include <cwchar>

using namespace dskin;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Reads until ReadFile fails or returns no bytes. A file that cannot be opened gives the same
// empty string as an empty one, so the caller learns of it only through the parser.
std::string ReadWhole(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::wstring PackageFolder(LPCWSTR name) {
    std::wstring folder = name;
    // A drive colon in second place or a leading backslash, network paths included, marks a full
    // path that is used as given.
    if (folder.size() > 1 && (folder[1] == L':' || folder[0] == L'\\')) return folder;
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring dir = module;
    // Keeps the last backslash: "C:\App\main.exe" becomes "C:\App\", and "skin" then gives
    // "C:\App\skin".
    dir.erase(dir.find_last_of(L'\\') + 1);
    return dir + folder;
}

// Looks the window up and casts only when its kind matches. The cast has no check of its own, so
// callers must pass the kind that belongs to T. The kit owns the object, and callers hold the
// kit's lock during the lookup.
template <class T>
T* Skinned(HWND hwnd, int kind) {
    SkinnedWindow* w = FindSkinned(hwnd);
    return w && w->Kind() == kind ? static_cast<T*>(w) : nullptr;
}

// The draw items of one list row, or null.
ItemsState* Row(SkinnedList* list, int row) {
    // The result points into list->rows, so it is good only while the rows stay unchanged; use it
    // under the lock.
    if (!list || row < 0 || row >= static_cast<int>(list->rows.size())) return nullptr;
    return &list->rows[row];
}

int CopyOut(const std::wstring& value, LPWSTR buffer, int size) {
    // Without a usable buffer nothing is copied and the full length is returned, so a caller can
    // ask for the size first.
    if (!buffer || size <= 0) return static_cast<int>(value.size());
    // One place is kept for the terminator: "12.5 MB" into a buffer of 5 leaves "12.5" and returns
    // 4.
    const int n = static_cast<int>(value.size()) < size - 1 ? static_cast<int>(value.size()) : size - 1;
    wmemcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return n;
}

// Changes one named item of one list row under the kit's lock, then redraws
// the row outside it.
template <typename Change>
int ChangeRowItem(HWND list, int row, LPCWSTR item, int redraw, Change change) {
    SkinnedList* l;
    {
        Lock lock(TheKit().lock);
        l = Skinned<SkinnedList>(list, DS_KIND_LIST);
        ItemsState* state = Row(l, row);
        // The element describes the items and the row holds their current state, both in the same
        // order. An index found in the one is therefore used in the other, here and in the
        // functions below.
        const int i = state && item ? FindItem(l->El().items, item) : -1;
        if (i < 0) return 0;
        change(state->items[i]);
    }
    l->RedrawRow(row, redraw != 0);
    return 1;
}

}  // namespace

extern "C" {

int WINAPI dsLoadSkin(LPCWSTR skinName, int) {
    if (!skinName) return 0;
    Kit& kit = TheKit();
    Lock lock(kit.lock);
    const std::wstring folder = PackageFolder(skinName);
    // Parsed into a local model, so a broken package leaves the skin in use untouched. The kit is
    // changed only after GDI+ is running too.
    SkinModel model;
    std::string error;
    if (!ParseSkin(ReadWhole(folder + L"\\skin.xml"), model, error)) {
        OutputDebugStringA(("dskinlite: " + error + "\n").c_str());
        return 0;
    }
    // A zero token means GDI+ is not running; a second load reuses the running one.
    if (!kit.gdiplusToken) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&kit.gdiplusToken, &input, nullptr) != Gdiplus::Ok) return 0;
    }
    kit.model = std::move(model);
    kit.folder = folder;
    // The cached family, fonts and images came from the previous package and must not be served
    // for the new one.
    kit.family.reset();
    kit.fonts.clear();
    kit.images.clear();
    kit.loaded = true;
    return 1;
}

int WINAPI dsExitSkin() {
    Kit& kit = TheKit();
    Lock lock(kit.lock);
    // GDI+ objects have to be gone before GdiplusShutdown, so the caches are emptied first.
    kit.images.clear();
    kit.fonts.clear();
    kit.family.reset();
    kit.loaded = false;
    // Skinned windows still alive keep working on the old elements only
    // until they are destroyed; the program ends the kit after its windows.
    if (kit.gdiplusToken && kit.windows.empty()) {
        // Skipped while skinned windows remain; the token then stays set, and the next dsLoadSkin
        // does not start GDI+ again.
        Gdiplus::GdiplusShutdown(kit.gdiplusToken);
        kit.gdiplusToken = 0;
    }
    return 1;
}

int WINAPI dsSkinWindow(HWND window, int kind, LPCWSTR element, int) {
    Kit& kit = TheKit();
    SkinnedWindow* skinned = nullptr;
    {
        Lock lock(kit.lock);
        // A window can be skinned only once: a second call returns 0 and keeps the first skin.
        if (!kit.loaded || !IsWindow(window) || !element || FindSkinned(window)) return 0;
        const Element* el = kit.model.Find(element);
        if (!el) return 0;
        std::unique_ptr<SkinnedWindow> w = MakeSkinned(window, kind, *el);
        if (!w) return 0;
        // Taken before the move, which leaves w empty.
        skinned = w.get();
        // Entered in the map before Install, so FindSkinned already knows the window when Install
        // runs.
        kit.windows[window] = std::move(w);
        skinned->Install();
    }
    // Runs after the block above has released the lock, as the redraws in the setters do.
    skinned->Setup();
    return 1;
}

int WINAPI dsSetDrawItemVisible(HWND dialog, int first, int last, int visible, int redraw) {
    SkinnedDialog* d;
    {
        Lock lock(TheKit().lock);
        d = Skinned<SkinnedDialog>(dialog, DS_KIND_DIALOG);
        if (!d) return 0;
        // Both ends count, and numbers without an item are skipped: 10 to 12 with only items 10
        // and 12 defined changes two items. The result is 1 even if none matched.
        for (int n = first; n <= last; ++n) {
            const int i = FindItem(d->El().items, n);
            if (i >= 0) d->state.items[i].visible = visible != 0;
        }
    }
    d->Redraw(redraw != 0, true);
    return 1;
}

int WINAPI dsSetDrawItemValue(HWND dialog, LPCWSTR item, LPCWSTR value, int redraw) {
    SkinnedDialog* d;
    {
        Lock lock(TheKit().lock);
        d = Skinned<SkinnedDialog>(dialog, DS_KIND_DIALOG);
        const int i = d && item ? FindItem(d->El().items, item) : -1;
        if (i < 0) return 0;
        // A null value clears the text.
        d->state.items[i].value = value ? value : L"";
    }
    d->Redraw(redraw != 0, true);
    return 1;
}

// The subitem is accepted but not used; the row and the item name alone select the item.
int WINAPI dsSetDrawItemVisibleEx(HWND list, int row, int, LPCWSTR item, int visible, int redraw) {
    return ChangeRowItem(list, row, item, redraw, [&](auto& state) { state.visible = visible != 0; });
}

int WINAPI dsSetDrawItemValueEx(HWND list, int row, int, LPCWSTR item, LPCWSTR value, int redraw) {
    return ChangeRowItem(list, row, item, redraw, [&](auto& state) { state.value = value ? value : L""; });
}

int WINAPI dsSetProgressItemPos(HWND list, int row, int, int pos) {
    SkinnedList* l;
    {
        Lock lock(TheKit().lock);
        l = Skinned<SkinnedList>(list, DS_KIND_LIST);
        ItemsState* state = Row(l, row);
        if (!state) return 0;
        // Kept within 0 to 100: -5 becomes 0 and 130 becomes 100. The position belongs to the row
        // as a whole, not to a named item.
        state->progress = pos < 0 ? 0 : (pos > 100 ? 100 : pos);
    }
    l->RedrawRow(row, true);
    return 1;
}

int WINAPI dsResetAnimate(HWND animation) {
    SkinnedPicture* p;
    {
        Lock lock(TheKit().lock);
        // A window skinned with another kind, DS_KIND_PICTURE included, gives 0 here.
        p = Skinned<SkinnedPicture>(animation, DS_KIND_ANIMATION);
        if (!p) return 0;
    }
    p->Restart();
    return 1;
}

int WINAPI dsGetDrawItemValue(HWND dialog, LPCWSTR item, LPWSTR buffer, int size) {
    Lock lock(TheKit().lock);
    SkinnedDialog* d = Skinned<SkinnedDialog>(dialog, DS_KIND_DIALOG);
    const int i = d && item ? FindItem(d->El().items, item) : -1;
    // An item with empty text returns 0, which keeps it apart from the -1 of an unknown one.
    return i < 0 ? -1 : CopyOut(d->state.items[i].value, buffer, size);
}

int WINAPI dsGetDrawItemVisible(HWND dialog, int number) {
    Lock lock(TheKit().lock);
    SkinnedDialog* d = Skinned<SkinnedDialog>(dialog, DS_KIND_DIALOG);
    const int i = d ? FindItem(d->El().items, number) : -1;
    // Asks Shown with the whole item list instead of reading the item's own flag, because an
    // enclosing group can hide it.
    return i < 0 ? -1 : (d->state.Shown(d->El().items, i) ? 1 : 0);
}

int WINAPI dsGetDrawItemValueEx(HWND list, int row, int, LPCWSTR item, LPWSTR buffer, int size) {
    Lock lock(TheKit().lock);
    SkinnedList* l = Skinned<SkinnedList>(list, DS_KIND_LIST);
    ItemsState* state = Row(l, row);
    const int i = state && item ? FindItem(l->El().items, item) : -1;
    return i < 0 ? -1 : CopyOut(state->items[i].value, buffer, size);
}

int WINAPI dsGetDrawItemVisibleEx(HWND list, int row, int, LPCWSTR item) {
    Lock lock(TheKit().lock);
    SkinnedList* l = Skinned<SkinnedList>(list, DS_KIND_LIST);
    ItemsState* state = Row(l, row);
    const int i = state && item ? FindItem(l->El().items, item) : -1;
    return i < 0 ? -1 : (state->Shown(l->El().items, i) ? 1 : 0);
}

int WINAPI dsGetProgressItemPos(HWND list, int row, int) {
    Lock lock(TheKit().lock);
    ItemsState* state = Row(Skinned<SkinnedList>(list, DS_KIND_LIST), row);
    return state ? state->progress : -1;
}

BOOL WINAPI dsGetDrawItemRectEx(HWND list, int row, int, LPCWSTR item, RECT* rect) {
    Lock lock(TheKit().lock);
    SkinnedList* l = Skinned<SkinnedList>(list, DS_KIND_LIST);
    // A null rect counts as an unknown item, so it is never written through.
    const int i = l && item && rect ? FindItem(l->El().items, item) : -1;
    RECT box;
    // On failure the caller's rectangle is left unchanged.
    if (i < 0 || !l->RowBox(row, box)) return FALSE;
    *rect = l->El().items[i].box.Resolve(box.right - box.left, box.bottom - box.top);
    // The item's box is resolved against the row's size and starts from the row's corner, so it is
    // moved to the row's place: (5, 3) in a row at (0, 40) becomes (5, 43).
    OffsetRect(rect, box.left, box.top);
    return TRUE;
}

}  // extern "C"
