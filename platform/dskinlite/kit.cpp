/*
 * Draws a skin's item lists, filled boxes, image strips, text and progress bars with GDI+, loading
 * fonts and pictures on first use. DrawItems walks a template together with its live state,
 * resolves the boxes of the shown items and hands them to the drawing functions, which fetch what
 * they need through SkinImage and FontFor. Those two return pointers into the caches of the one
 * Kit, so callers must not delete them. None of the code here takes Kit::lock; callers that share
 * the Kit between threads have to hold it.
 */
#include "kit.h"

#include "skinned.h"

#include <shlwapi.h>

namespace dskin {

using namespace Gdiplus;

Kit& TheKit() {
    static Kit kit;
    return kit;
}

// The states keep the template's order and length, so one index addresses an item in both vectors.
ItemsState ItemsState::From(const std::vector<DrawItem>& templ) {
    ItemsState s;
    s.items.reserve(templ.size());
    for (const DrawItem& item : templ) s.items.push_back({item.visible, item.value});
    return s;
}

// Climbs the parent links until -1. An item 5 inside group 2 at the top level needs both 5 and 2
// visible.
bool ItemsState::Shown(const std::vector<DrawItem>& templ, int index) const {
    for (int i = index; i >= 0; i = templ[i].parent)
        if (!items[i].visible) return false;
    return true;
}

namespace {

// A separator or a colon marks a file path; a value without one, such as "list_ico", is looked up
// in the skin's folder.
bool IsPath(const std::wstring& s) { return s.find_first_of(L"\\/:") != std::wstring::npos; }

// Decodes an image file into a bitmap of its own, so the file is not held
// open (icon files are rewritten while shown).
std::unique_ptr<Bitmap> Decode(const std::wstring& path) {
    // Sharing for write and delete lets another program rewrite or replace the file while it is
    // read here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    std::string bytes;
    LARGE_INTEGER size;
    // Empty files and those of 64 MiB or more are not read and end as null. The limit also keeps
    // the size within the DWORD and UINT casts below.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
        bytes.resize(got);
    }
    CloseHandle(file);
    if (bytes.empty()) return nullptr;
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    if (!stream) return nullptr;
    std::unique_ptr<Bitmap> decoded(Bitmap::FromStream(stream));
    std::unique_ptr<Bitmap> copy;
    if (decoded && decoded->GetLastStatus() == Ok) {
        // Drawing into a second bitmap forces the decoding now, so the result no longer depends on
        // the stream.
        copy.reset(new Bitmap(decoded->GetWidth(), decoded->GetHeight(), PixelFormat32bppPARGB));
        Graphics g(copy.get());
        g.DrawImage(decoded.get(), 0, 0, decoded->GetWidth(), decoded->GetHeight());
    }
    // GDI+ may read from the stream for as long as the decoded bitmap lives, so the bitmap goes
    // first.
    decoded.reset();
    stream->Release();
    return copy;
}

// Takes the first installed face of the skin's list and keeps it. faceName is set along with it,
// because EditFont needs the name for GDI.
const FontFamily* Family() {
    Kit& kit = TheKit();
    if (!kit.family) {
        for (const std::wstring& face : kit.model.fontFaces) {
            std::unique_ptr<FontFamily> f(new FontFamily(face.c_str()));
            if (f->IsAvailable()) {
                kit.family = std::move(f);
                kit.faceName = face;
                break;
            }
        }
        if (!kit.family) {
            // GenericSansSerif returns an object GDI+ owns; the clone is what the unique_ptr may
            // delete.
            kit.family.reset(FontFamily::GenericSansSerif()->Clone());
            kit.faceName = L"Tahoma";
        }
    }
    return kit.family.get();
}

void RoundRectPath(GraphicsPath& path, const RECT& r, int radius) {
    const REAL x = static_cast<REAL>(r.left), y = static_cast<REAL>(r.top);
    // One pixel less, so that a one pixel outline stays inside r: for 0 to 100 the right edge is
    // drawn at 99.
    const REAL w = static_cast<REAL>(r.right - r.left) - 1, h = static_cast<REAL>(r.bottom - r.top) - 1;
    REAL d = static_cast<REAL>(radius * 2);
    // Limits the corners to the box: radius 50 in a box 20 high asks for d = 100 and gets 19,
    // which makes round ends.
    if (d > w) d = w;
    if (d > h) d = h;
    if (d <= 0) {
        path.AddRectangle(RectF(x, y, w, h));
        return;
    }
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

}  // namespace

// Checks the file's write time on each call, so a rewritten picture shows at the next paint. The
// pointer is good until a later call reloads that path.
Bitmap* SkinImage(const std::wstring& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    Kit& kit = TheKit();
    const std::wstring path = IsPath(nameOrPath) ? nameOrPath : kit.folder + L"\\" + nameOrPath + L".png";
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return nullptr;
    Kit::CachedImage& cached = kit.images[path];
    // A failed decoding leaves the bitmap null, so the next call tries again even if the time is
    // unchanged.
    if (!cached.bitmap || CompareFileTime(&cached.written, &info.ftLastWriteTime) != 0) {
        cached.bitmap = Decode(path);
        cached.written = info.ftLastWriteTime;
    }
    return cached.bitmap.get();
}

Font* FontFor(const TextStyle& style) {
    Kit& kit = TheKit();
    // Sizes are keyed in tenths of a pixel: 12.5 becomes 125.
    const std::pair<int, bool> key(static_cast<int>(style.size * 10), style.bold);
    std::unique_ptr<Font>& font = kit.fonts[key];
    if (!font) font.reset(new Font(Family(), style.size, style.bold ? FontStyleBold : FontStyleRegular, UnitPixel));
    return font.get();
}

HFONT EditFont(const TextStyle& style) {
    static HFONT font = nullptr;
    if (!font) {
        // Called for its side effect: it fills faceName, which CreateFontW reads.
        Family();
        // A negative height asks for the character height without internal leading; adding 0.5
        // rounds, so 12.5 gives -13.
        font = CreateFontW(-static_cast<int>(style.size + 0.5f), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH, TheKit().faceName.c_str());
    }
    return font;
}

Color ToColor(Argb argb) { return Color(argb); }

void FillBox(Graphics& g, const RECT& r, Argb fill, Argb fill2, Argb border, int radius) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    GraphicsPath path;
    RoundRectPath(path, r, radius);
    if (fill) {
        if (fill2 && fill2 != fill) {
            // The gradient repeats outside its end points. Starting one pixel above the box keeps
            // the end colour out of the first row.
            LinearGradientBrush brush(Point(0, r.top - 1), Point(0, r.bottom), ToColor(fill), ToColor(fill2));
            g.FillPath(&brush, &path);
        } else {
            SolidBrush brush(ToColor(fill));
            // The path is a pixel short at the right and bottom, so a plain square box is filled
            // as a rectangle to cover all of r.
            if (radius <= 0 && !border)
                g.FillRectangle(&brush, static_cast<INT>(r.left), static_cast<INT>(r.top),
                                static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top));
            else
                g.FillPath(&brush, &path);
        }
    }
    if (border) {
        Pen pen(ToColor(border), 1);
        g.DrawPath(&pen, &path);
    }
}

void DrawImageFrame(Graphics& g, Bitmap* image, const RECT& r, int frame, int frames) {
    if (!image || frames < 1) return;
    // A strip 120 wide with 4 frames has frames of 30, and frame 2 starts at x = 60.
    const int fw = static_cast<int>(image->GetWidth()) / frames, fh = static_cast<int>(image->GetHeight());
    if (frame >= frames) frame = 0;
    Rect dest(r.left, r.top, r.right - r.left, r.bottom - r.top);
    ImageAttributes attrs;
    // Mirrors the picture at its borders, so scaling does not blend the edge pixels with
    // transparency.
    attrs.SetWrapMode(WrapModeTileFlipXY);
    g.DrawImage(image, dest, frame * fw, 0, fw, fh, UnitPixel, &attrs);
}

void DrawTextIn(Graphics& g, const std::wstring& text, const RECT& r, const TextStyle& style, Argb color) {
    if (text.empty()) return;
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    // Indexed by TextStyle's align and valign, which must be 0 to 2.
    static const StringAlignment align[] = {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar};
    format.SetAlignment(align[style.align]);
    format.SetLineAlignment(align[style.valign]);
    SolidBrush brush(ToColor(color ? color : style.color));
    RectF box(static_cast<REAL>(r.left), static_cast<REAL>(r.top), static_cast<REAL>(r.right - r.left),
              static_cast<REAL>(r.bottom - r.top));
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), FontFor(style), box, &format, &brush);
}

void DrawProgressBar(Graphics& g, const RECT& r, int pos, Argb track, Argb bar) {
    const int h = r.bottom - r.top;
    FillBox(g, r, track, 0, 0, h / 2);
    if (pos < 0) pos = 0;
    if (pos > 100) pos = 100;
    const int w = (r.right - r.left) * pos / 100;
    if (w <= 0) return;
    RECT done = r;
    // A bar shorter than its height could not keep its round ends: at 3 percent of 200 x 10, w is
    // 6 and 10 is drawn.
    done.right = r.left + (w < h ? h : w);
    FillBox(g, done, bar, 0, 0, h / 2);
}

void DrawItems(Graphics& g, const std::vector<DrawItem>& templ, const ItemsState& state, int left, int top,
               int width, int height, int hoverItem) {
    // Template order is painting order, so later items lie on top. Groups draw nothing themselves
    // but hide their contents through Shown.
    for (size_t i = 0; i < templ.size(); ++i) {
        const DrawItem& item = templ[i];
        if (item.kind == ItemKind::Group || !state.Shown(templ, static_cast<int>(i))) continue;
        RECT r = item.box.Resolve(width, height);
        OffsetRect(&r, left, top);
        const std::wstring& value = state.items[i].value;
        switch (item.kind) {
            case ItemKind::Fill:
                FillBox(g, r, item.fill, item.fill2, item.border, item.radius);
                break;
            case ItemKind::Image:
                // A file given by path counts as one whole picture, whatever the item's frame
                // count; DrawImageFrame then turns a hover frame back to 0.
                DrawImageFrame(g, SkinImage(value), r,
                               static_cast<int>(i) == hoverItem && item.frames > 1 ? 1 : 0,
                               IsPath(value) ? 1 : item.frames);
                break;
            case ItemKind::Text:
                if (item.fill || item.border) FillBox(g, r, item.fill, item.fill2, item.border, item.radius);
                DrawTextIn(g, value, r, item.text);
                break;
            case ItemKind::Progress:
                DrawProgressBar(g, r, state.progress, item.track, item.bar);
                break;
            case ItemKind::Group:
                break;
        }
    }
}

}  // namespace dskin
