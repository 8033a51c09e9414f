/*
 * Copies a rectangle of the screen into a GDI bitmap, reads its pixels back and, for Screenshot,
 * encodes the same bitmap as PNG through GDI+. Both public functions go through Capture, so the
 * saved picture and the returned pixels come from one copy of the screen. Capture hands its bitmap
 * to the caller, and each public function deletes it before returning.
 */
#include "support/screen_capture.h"

#include <objidl.h>
#include <gdiplus.h>

namespace qel_test {

namespace {

bool SavePng(HBITMAP bitmap, const std::wstring& path) {
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<BYTE> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, codecs);
    // Save needs the encoder's class id, which is found by its MIME type; with no PNG encoder in
    // the list the result is false.
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            Gdiplus::Bitmap image(bitmap, nullptr);
            return image.Save(path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
        }
    return false;
}

// The screen inside r as a bitmap the caller deletes, and its pixels.
HBITMAP Capture(const RECT& r, std::vector<uint32_t>& pixels) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(memory, old);
    BITMAPINFO info{};
    // The negative height asks for rows from the top down; at 32 bits a pixel the rows have no
    // padding, so (x, y) lies at y * w + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    pixels.assign(static_cast<size_t>(w) * h, 0);
    GetDIBits(memory, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // BI_RGB leaves the high byte of each pixel unspecified; clearing it lets callers compare with
    // plain 0xRRGGBB values.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return bitmap;
}

}  // namespace

void ScreenPixels(const RECT& r, std::vector<uint32_t>& pixels) { DeleteObject(Capture(r, pixels)); }

bool Screenshot(const RECT& r, const std::wstring& path, std::vector<uint32_t>& pixels) {
    HBITMAP bitmap = Capture(r, pixels);
    const bool saved = SavePng(bitmap, path);
    DeleteObject(bitmap);
    return saved;
}

}  // namespace qel_test
