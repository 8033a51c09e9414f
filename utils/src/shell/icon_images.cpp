// GDI+ images for host programs: bitmaps from files and from encoded bytes,
// the shell's icon of a file type with its transparency, and an overlay
// merged into an icon's pixels.
#include "QelUtils.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

using namespace Gdiplus;

namespace {

// Largest pixel array MergerIconFile hands out; the row stride of a lock
// must also fit a signed 32-bit number.
const uint64_t kMaxIconArrayBytes = 0x7FFFFFFF;

// A COM object is released, not deleted. unique_ptr does not call its deleter for a null pointer,
// so no check is needed here.
struct StreamRelease {
    void operator()(IStream* stream) const { stream->Release(); }
};
typedef std::unique_ptr<IStream, StreamRelease> StreamPtr;

// TRUE ties the memory block to the stream, so the last Release frees both.
StreamPtr NewMemoryStream() {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    return StreamPtr(stream);
}

// Writing leaves the position at the end of the data, where a decoder would find nothing to read;
// each stream is therefore rewound between being filled and being decoded.
bool Rewind(IStream* stream) {
    LARGE_INTEGER start = {};
    return SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
}

// The bytes are copied into the stream, so the caller's buffer is not needed afterwards. A short
// write counts as a failure even when Write itself reports success.
StreamPtr StreamOfBytes(const unsigned char* data, unsigned long length) {
    StreamPtr stream = NewMemoryStream();
    ULONG written = 0;
    if (!stream || FAILED(stream->Write(data, length, &written)) || written != length ||
        !Rewind(stream.get()))
        return nullptr;
    return stream;
}

// FromStream can return an object that is in an error state, so the status is checked as well as
// the pointer. Callers get a loaded bitmap or null.
std::unique_ptr<Bitmap> DecodeBitmap(IStream* stream) {
    std::unique_ptr<Bitmap> bitmap(Bitmap::FromStream(stream, FALSE));
    if (!bitmap || bitmap->GetLastStatus() != Ok) return nullptr;
    return bitmap;
}

bool FindPngEncoder(CLSID& encoder) {
    UINT count = 0, bytes = 0;
    if (GetImageEncodersSize(&count, &bytes) != Ok || bytes == 0) return false;
    // The size comes from GDI+ and not from count, because the block also holds the strings the
    // entries point to, such as MimeType. The buffer must therefore outlive the search below.
    std::vector<unsigned char> buffer(bytes);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GetImageEncoders(count, bytes, codecs) != Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// Round trip through PNG, which gives a bitmap that owns its pixels.
Bitmap* PngCopyOf(Bitmap& source) {
    CLSID png;
    StreamPtr stream = NewMemoryStream();
    if (!FindPngEncoder(png) || !stream) return nullptr;
    ULONG quality = 100;
    EncoderParameters parameters;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = EncoderQuality;
    parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    // Only the address is stored, so quality has to stay alive until Save returns.
    parameters.Parameter[0].Value = &quality;
    if (source.Save(stream.get(), &png, &parameters) != Ok || !Rewind(stream.get())) return nullptr;
    return DecodeBitmap(stream.get()).release();
}

// A 32-bit colour bitmap carries the icon's alpha channel, which a bitmap
// made from the handle would drop: its pixels are read again as ARGB.
Bitmap* IconBitmap(HICON icon, HBITMAP color) {
    BITMAP info = {};
    // Three cases take the plain route: no colour bitmap, as with a monochrome icon that has only
    // a mask, a bitmap GetObjectW cannot describe, and a colour depth other than 32 bits.
    if (!color || !GetObjectW(color, sizeof info, &info) || info.bmBitsPixel != 32) {
        std::unique_ptr<Bitmap> plain(Bitmap::FromHICON(icon));
        return plain && plain->GetLastStatus() == Ok ? PngCopyOf(*plain) : nullptr;
    }
    std::unique_ptr<Bitmap> pixels(Bitmap::FromHBITMAP(color, nullptr));
    if (!pixels || pixels->GetLastStatus() != Ok) return nullptr;
    Rect whole(0, 0, pixels->GetWidth(), pixels->GetHeight());
    BitmapData locked;
    // Locked in the bitmap's own format, so the bytes come out unconverted. The view below then
    // reads the same bytes as ARGB, which makes the fourth byte of each pixel count as alpha.
    if (pixels->LockBits(&whole, ImageLockModeRead, pixels->GetPixelFormat(), &locked) != Ok)
        return nullptr;
    Bitmap* result = nullptr;
    {
        // The view borrows the locked pixels, so it is copied before unlocking.
        Bitmap view(locked.Width, locked.Height, locked.Stride, PixelFormat32bppARGB,
                    static_cast<BYTE*>(locked.Scan0));
        if (view.GetLastStatus() == Ok) result = PngCopyOf(view);
    }
    pixels->UnlockBits(&locked);
    return result;
}

}  // namespace

// The token must be 0 on entry. Any other value is taken as a running session and gives 0, so the
// token needed to shut that session down is not overwritten.
int QelUtilsBase::InitGdiPlus(ULONG_PTR* token) {
    if (!token || *token != 0) return 0;
    GdiplusStartupInput input;
    return GdiplusStartup(token, &input, nullptr) == Ok ? 1 : 0;
}

// Zeroing the token makes a second call harmless and lets InitGdiPlus accept the same variable
// again. Bitmaps handed out by this class have to be freed before the shutdown.
void QelUtilsBase::UnitGdiPlus(ULONG_PTR& token) {
    if (token == 0) return;
    GdiplusShutdown(token);
    token = 0;
}

void* QelUtilsBase::GetBitmapFromFile(const wchar_t* path) {
    if (!path || !*path) return nullptr;
    // A file that cannot be decoded still gives an object; the failure shows only in its
    // GetLastStatus. The result can serve as the overlay of MergerIconFile, which casts it back to
    // Bitmap.
    return new Bitmap(path, FALSE);
}

HBITMAP QelUtilsBase::GetBitmapHandle(const unsigned char* data, unsigned long length, int edge) {
    if (!data || length == 0 || edge <= 0) return nullptr;
    StreamPtr stream = StreamOfBytes(data, length);
    // The flat GDI+ functions return raw objects with no destructor, so each image created from
    // here on needs its own GdipDisposeImage.
    GpBitmap* image = nullptr;
    if (!stream || DllExports::GdipCreateBitmapFromStream(stream.get(), &image) != Ok) return nullptr;
    GpImage* thumbnail = nullptr;
    HBITMAP handle = nullptr;
    // Both sides get the length edge, whatever the proportions: with edge 48, a 200 × 100 image is
    // squeezed into 48 × 48.
    if (DllExports::GdipGetImageThumbnail(image, edge, edge, &thumbnail, nullptr, nullptr) == Ok) {
        if (DllExports::GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(thumbnail), &handle,
                                                    0xFFFFFFFF) != Ok)
            handle = nullptr;
        DllExports::GdipDisposeImage(thumbnail);
    }
    // The HBITMAP does not depend on the GDI+ images, so it outlives them; the caller frees it
    // with DeleteObject.
    DllExports::GdipDisposeImage(image);
    return handle;
}

Gdiplus::Bitmap* QelUtilsBase::GetDefaultFileRelationIcon(const wchar_t* path) {
    if (!path || !*path) return nullptr;
    SHFILEINFOW shell = {};
    // SHGFI_USEFILEATTRIBUTES makes the shell go by the name alone, so the path need not exist and
    // a bare file name with the right extension is enough.
    if (!SHGetFileInfoW(path, 0, &shell, sizeof shell,
                        SHGFI_ICON | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES) ||
        !shell.hIcon)
        return nullptr;
    ICONINFO parts = {};
    Bitmap* result = nullptr;
    // GetIconInfo creates new bitmaps for colour and mask that belong to the caller, so both are
    // deleted here in addition to the icon. They must last until IconBitmap has read the colour
    // bitmap.
    if (GetIconInfo(shell.hIcon, &parts)) {
        result = IconBitmap(shell.hIcon, parts.hbmColor);
        if (parts.hbmColor) DeleteObject(parts.hbmColor);
        if (parts.hbmMask) DeleteObject(parts.hbmMask);
    }
    DestroyIcon(shell.hIcon);
    return result;
}

void QelUtilsBase::FreeDefaultFileIconBuffer(Gdiplus::Bitmap* bitmap) { delete bitmap; }

int QelUtilsBase::MergerIconFile(void* overlay, const unsigned char* data, unsigned long length,
                                 unsigned char** out, unsigned long& outLength) {
    if (!overlay || !data || length == 0 || !out) return 0;
    *out = nullptr;
    outLength = 0;
    StreamPtr stream = StreamOfBytes(data, length);
    std::unique_ptr<Bitmap> image = stream ? DecodeBitmap(stream.get()) : nullptr;
    if (!image) return 0;

    const uint64_t width = image->GetWidth(), height = image->GetHeight();
    const PixelFormat format = image->GetPixelFormat();
    // Adding 31 before dividing by 32 rounds a row up to whole 4-byte units. With width 5 and 24
    // bits, rowBits is 151 and the stride 16, for 15 bytes of pixels; with height 3, bytes is 453
    // / 32 * 4 = 56, where the rows need 48. The 64-bit types keep these products from
    // overflowing.
    const uint64_t rowBits = width * GetPixelFormatSize(format) + 31;
    const uint64_t stride = rowBits / 32 * 4;
    // The length keeps the published formula; it is never below stride × height.
    const uint64_t bytes = rowBits * height / 32 * 4;
    if (bytes == 0 || bytes > kMaxIconArrayBytes) return 0;

    Bitmap* mark = static_cast<Bitmap*>(overlay);
    {
        // The block ends the life of canvas, and with it the drawing, before the pixels are locked
        // below. GDI+ cannot draw on images with a palette, so these end at the status check with
        // 0.
        Graphics canvas(image.get());
        if (canvas.GetLastStatus() != Ok) return 0;
        const INT markWidth = mark->GetWidth(), markHeight = mark->GetHeight();
        // Puts the overlay in the top right corner at its own pixel size: a mark 16 wide on an
        // image 48 wide starts at x = 32. A wider mark gets a negative x and loses its left part.
        Rect place(static_cast<INT>(width) - markWidth, 0, markWidth, markHeight);
        if (canvas.DrawImage(mark, place) != Ok) return 0;
    }

    unsigned char* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels) return 0;
    *out = pixels;
    outLength = static_cast<unsigned long>(bytes);
    Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    BitmapData rows = {};
    rows.Width = static_cast<UINT>(width);
    rows.Height = static_cast<UINT>(height);
    rows.Stride = static_cast<INT>(stride);
    rows.PixelFormat = format;
    rows.Scan0 = pixels;
    // ImageLockModeUserInputBuf makes GDI+ write the rows into the buffer described by rows and
    // not into one of its own, so the pixels remain in *out after the unlock.
    if (image->LockBits(&whole, ImageLockModeRead | ImageLockModeUserInputBuf, format, &rows) != Ok)
        return 0;
    image->UnlockBits(&rows);
    return 1;
}

// Counterpart of the new[] in MergerIconFile; null is allowed.
void QelUtilsBase::FreeNewIconFile(unsigned char* data) { delete[] data; }
