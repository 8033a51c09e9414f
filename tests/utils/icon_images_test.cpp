// GDI+ images: start-up token, bitmaps from files and bytes, the shell's
// icon of a file type, and an overlay merged into an icon's pixel rows.
#include "QelUtils.h"
#include "support/test_files.h"

#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qel_test;
using namespace Gdiplus;

namespace {

// GDI+ colours are 0xAARRGGBB, so these three are fully opaque. In memory the bytes run blue,
// green, red, alpha, which is why a red pixel reads back as 0xFF0000 once the alpha byte is masked
// off.
const ARGB kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Keeps GDI+ running from before the first test of the suite until after the last. The token is
// static because the suite hooks are static and the tests share one start-up.
class IconImages : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(1, QelUtilsBase::InitGdiPlus(&token_)); }
    static void TearDownTestSuite() { QelUtilsBase::UnitGdiPlus(token_); }
    static ULONG_PTR token_;
};
// Static storage starts this at zero. That matters because InitGdiPlus refuses a token that is not
// zero, and the suite set-up would then fail.
ULONG_PTR IconImages::token_;

CLSID PngEncoder() {
    // The byte size exceeds count × sizeof(ImageCodecInfo), since the strings the records point to
    // sit in the same block. Hence a raw byte buffer, which must stay alive while MimeType is
    // read.
    UINT count = 0, bytes = 0;
    GetImageEncodersSize(&count, &bytes);
    std::vector<unsigned char> buffer(bytes);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    GetImageEncoders(count, bytes, codecs);
    for (UINT i = 0; i < count; ++i)
        if (std::wstring(codecs[i].MimeType) == L"image/png") return codecs[i].Clsid;
    ADD_FAILURE() << "no PNG encoder";
    return CLSID();
}

// A PNG of the given size and format whose pixels come from colour(x, y).
template <class Colour>
std::string Png(int width, int height, PixelFormat format, Colour colour) {
    Bitmap image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetPixel(x, y, Color(colour(x, y)));
    IStream* stream = nullptr;
    // TRUE hands the memory block to the stream, so Release below frees it too. The bytes must be
    // copied out before that.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    const CLSID png = PngEncoder();
    EXPECT_EQ(Ok, image.Save(stream, &png, nullptr));
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start = {};
    // Saving moves the stream position, and reading starts from wherever it stands, so it goes
    // back to the first byte.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(&bytes[0], static_cast<ULONG>(bytes.size()), &read);
    stream->Release();
    return bytes;
}

// The pointer looks into the string's own storage: keep the string alive and unchanged while a
// call uses it, and do not pass a temporary that ends sooner.
const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Top-down 32-bit pixels of a GDI bitmap.
std::vector<DWORD> PixelsOf(HBITMAP handle, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so pixel (x, y) is at y × width + x. With
    // 32 bits a pixel, rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(width * height);
    HDC dc = GetDC(nullptr);
    // GetDIBits returns the number of rows copied, so anything but the full height is a failure.
    EXPECT_EQ(height, GetDIBits(dc, handle, 0, height, pixels.data(), &info, DIB_RGB_COLORS));
    ReleaseDC(nullptr, dc);
    return pixels;
}

TEST(GdiPlusToken, StartsOnlyWithAClearToken) {
    // A token that is not zero counts as already started: the call fails and must leave the 5 as
    // it was.
    ULONG_PTR token = 5;
    EXPECT_EQ(0, QelUtilsBase::InitGdiPlus(&token));
    EXPECT_EQ(5u, token);
    EXPECT_EQ(0, QelUtilsBase::InitGdiPlus(nullptr));

    token = 0;
    ASSERT_EQ(1, QelUtilsBase::InitGdiPlus(&token));
    EXPECT_NE(0u, token);
    QelUtilsBase::UnitGdiPlus(token);
    EXPECT_EQ(0u, token);
    // The first stop set the token to zero through its reference, so a repeated stop finds nothing
    // to do.
    QelUtilsBase::UnitGdiPlus(token);
    EXPECT_EQ(0u, token);
}

TEST_F(IconImages, ThumbnailHandleIsSquareWithWhiteForTransparency) {
    // Columns 0 to 255 are red and the rest have alpha 0. Scaled from 512 to 48, the border falls
    // at column 24, so the samples at columns 4 and 44 lie well clear of blending along it.
    const std::string png = Png(512, 512, PixelFormat32bppARGB, [](int x, int) { return x < 256 ? kRed : 0u; });
    HBITMAP handle = QelUtilsBase::GetBitmapHandle(Bytes(png), static_cast<unsigned long>(png.size()), 48);
    ASSERT_NE(nullptr, handle);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectW(handle, sizeof info, &info));
    EXPECT_EQ(48, info.bmWidth);
    EXPECT_EQ(48, info.bmHeight);
    const std::vector<DWORD> pixels = PixelsOf(handle, 48, 48);
    EXPECT_EQ(0xFF0000u, pixels[24 * 48 + 4] & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, pixels[24 * 48 + 44] & 0xFFFFFF);
    DeleteObject(handle);
}

TEST_F(IconImages, ThumbnailHandleRefusesNoOrBadBytes) {
    const std::string junk = "not an image at all";
    EXPECT_EQ(nullptr, QelUtilsBase::GetBitmapHandle(nullptr, 10, 48));
    EXPECT_EQ(nullptr, QelUtilsBase::GetBitmapHandle(Bytes(junk), 0, 48));
    EXPECT_EQ(nullptr, QelUtilsBase::GetBitmapHandle(Bytes(junk), static_cast<unsigned long>(junk.size()), 48));
}

TEST_F(IconImages, BitmapFromFileKeepsTheLoadStatus) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"icon.png", Png(3, 2, PixelFormat32bppARGB, [](int, int) { return kBlue; })));
    Bitmap* loaded = static_cast<Bitmap*>(QelUtilsBase::GetBitmapFromFile((dir / L"icon.png").c_str()));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(Ok, loaded->GetLastStatus());
    EXPECT_EQ(3u, loaded->GetWidth());
    QelUtilsBase::FreeDefaultFileIconBuffer(loaded);

    // A file that cannot be loaded still yields an object, so callers must look at its status as
    // well as at the pointer, and must free it in either case. Null comes back for a null or empty
    // path.
    Bitmap* missing = static_cast<Bitmap*>(QelUtilsBase::GetBitmapFromFile((dir / L"missing.png").c_str()));
    ASSERT_NE(nullptr, missing);
    EXPECT_NE(Ok, missing->GetLastStatus());
    QelUtilsBase::FreeDefaultFileIconBuffer(missing);

    EXPECT_EQ(nullptr, QelUtilsBase::GetBitmapFromFile(nullptr));
    EXPECT_EQ(nullptr, QelUtilsBase::GetBitmapFromFile(L""));
}

TEST_F(IconImages, FileTypeIconOfANameThatExistsNowhere) {
    Bitmap* icon = QelUtilsBase::GetDefaultFileRelationIcon(L"C:\\nowhere\\game.qelnotype");
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CXICON)), icon->GetWidth());
    EXPECT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CYICON)), icon->GetHeight());
    EXPECT_EQ(PixelFormat32bppARGB, icon->GetPixelFormat());
    // One fully clear and one fully solid pixel are enough to show that the alpha channel
    // survived; an icon flattened onto a background would have no clear pixel.
    bool transparent = false, opaque = false;
    for (UINT y = 0; y < icon->GetHeight(); ++y) {
        for (UINT x = 0; x < icon->GetWidth(); ++x) {
            Color c;
            icon->GetPixel(x, y, &c);
            transparent |= c.GetA() == 0;
            opaque |= c.GetA() == 255;
        }
    }
    EXPECT_TRUE(transparent) << "the icon's transparency was lost";
    EXPECT_TRUE(opaque);
    QelUtilsBase::FreeDefaultFileIconBuffer(icon);

    EXPECT_EQ(nullptr, QelUtilsBase::GetDefaultFileRelationIcon(nullptr));
    EXPECT_EQ(nullptr, QelUtilsBase::GetDefaultFileRelationIcon(L""));
    QelUtilsBase::FreeDefaultFileIconBuffer(nullptr);
}

// Owns the merged rows, so they are freed even when an ASSERT leaves the test early. Rows still
// null at that point are accepted by FreeNewIconFile.
struct Merged {
    int result;
    unsigned char* rows = nullptr;
    unsigned long length = 0;
    ~Merged() { QelUtilsBase::FreeNewIconFile(rows); }
};

// The overlay is merged at the top-right corner into rows of the image's own
// pixel format, each row starting at the padded stride.
TEST_F(IconImages, MergedRowsCarryTheOverlayAtTheTopRight) {
    // Rows are padded to four bytes: 5 × 3 = 15 becomes 16, while 48 × 4 = 192 needs nothing. The
    // reported length is larger than stride × height in both cases, 9400 against 9216 and 56
    // against 48, so it does not give the row count.
    const struct {
        int width, height;
        PixelFormat format;
        unsigned bytesPerPixel, stride;
        unsigned long length;
    } cases[] = {
        {48, 48, PixelFormat32bppARGB, 4, 192, 9400},  // the length formula, not 48 × 48 × 4
        {5, 3, PixelFormat24bppRGB, 3, 16, 56},
    };
    Bitmap overlay(2, 1, PixelFormat32bppARGB);
    overlay.SetPixel(0, 0, Color(kBlue));
    overlay.SetPixel(1, 0, Color(kBlue));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string png = Png(c.width, c.height, c.format, [](int, int y) { return y == 0 ? kRed : kGreen; });
        Merged m;
        m.result = QelUtilsBase::MergerIconFile(&overlay, Bytes(png), static_cast<unsigned long>(png.size()), &m.rows,
                                                m.length);
        ASSERT_EQ(1, m.result);
        ASSERT_NE(nullptr, m.rows);
        EXPECT_EQ(c.length, m.length);
        // Works for both formats because blue, green and red come first in each. In the 5 × 3
        // case, pixel (4, 2) starts at 2 × 16 + 4 × 3 = 44.
        auto pixel = [&](int x, int y) {
            const unsigned char* p = m.rows + y * c.stride + x * c.bytesPerPixel;
            return static_cast<unsigned>(p[0] | p[1] << 8 | p[2] << 16);
        };
        EXPECT_EQ(0x0000FFu, pixel(c.width - 1, 0));
        EXPECT_EQ(0x0000FFu, pixel(c.width - 2, 0));
        // The overlay is two wide and one high, so the third pixel from the right keeps the
        // image's red, and the row below keeps its green.
        EXPECT_EQ(0xFF0000u, pixel(c.width - 3, 0));
        EXPECT_EQ(0x00FF00u, pixel(0, 1));
        EXPECT_EQ(0x00FF00u, pixel(c.width - 1, c.height - 1));
    }
}

TEST_F(IconImages, MergeRefusesMissingArgumentsAndBadBytes) {
    Bitmap overlay(1, 1, PixelFormat32bppARGB);
    const std::string png = Png(4, 4, PixelFormat32bppARGB, [](int, int) { return kRed; });
    const std::string junk = "no image";
    // Neither start value is what a failed merge would write, so the checks can tell outputs left
    // alone from outputs cleared.
    unsigned char* rows = reinterpret_cast<unsigned char*>(1);
    unsigned long length = 77;
    EXPECT_EQ(0, QelUtilsBase::MergerIconFile(nullptr, Bytes(png), 10, &rows, length));
    EXPECT_EQ(0, QelUtilsBase::MergerIconFile(&overlay, nullptr, 10, &rows, length));
    EXPECT_EQ(0, QelUtilsBase::MergerIconFile(&overlay, Bytes(png), 0, &rows, length));
    EXPECT_EQ(0, QelUtilsBase::MergerIconFile(&overlay, Bytes(png), 10, nullptr, length));
    EXPECT_EQ(77u, length);
    // With its arguments present the call gets as far as the image bytes, and failing there clears
    // both outputs. The refusals above left the length at 77.
    EXPECT_EQ(0, QelUtilsBase::MergerIconFile(&overlay, Bytes(junk), static_cast<unsigned long>(junk.size()), &rows,
                                              length));
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0u, length);
    QelUtilsBase::FreeNewIconFile(nullptr);
}

}  // namespace
