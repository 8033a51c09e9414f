// CCommonHelper: the icon entry of an imported APK, GDI+ helpers for icons,
// and the inflation of compressed web replies.
#include "helper/CommonHelper.h"

#include "main/GlobalRecords.h"

#include <minizip/unzip.h>
#include <minizip/iowin32.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Compressed bytes beyond this limit are ignored; the limit below caps the inflated text.
const int kGzipInputLimit = 8000;
const int kGzipOutputLimit = 32000;

std::string Utf8Of(const CString& text) {
    // The length -1 makes n count the terminator, so 1 means empty text and 0 a failed call. For
    // "é" n is 3: the string gets 2 bytes and the terminator lands on its own closing zero.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.GetString(), -1, &utf8[0], n, nullptr, nullptr);
    return utf8;
}

// Works on the archive's current entry, so unzLocateFile must have succeeded first. After a
// failure a partly written target is deleted.
bool WriteCurrentEntry(unzFile archive, const std::wstring& target) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    std::vector<char> block(16384);
    // A read gives 0 at the end of the entry and a negative number on an error; the test n > 0
    // turns the latter into failure.
    for (int n = 0; ok && (n = unzReadCurrentFile(archive, block.data(), static_cast<unsigned>(block.size()))) != 0;) {
        DWORD written = 0;
        ok = n > 0 && WriteFile(file, block.data(), static_cast<DWORD>(n), &written, nullptr) &&
             written == static_cast<DWORD>(n);
    }
    // Closing reports a CRC mismatch once the entry has been read to its end. The call stands
    // before ok so that it runs after a failure too.
    ok = unzCloseCurrentFile(archive) == UNZ_OK && ok;
    // The file was opened without sharing, so it must be closed before it can be deleted.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

}  // namespace

void CCommonHelper::ExtractPackageIcon(const std::string& targetPath) {
    const std::wstring target = AnsiToWide(targetPath.c_str());
    const std::string entry = Utf8Of(g_CurPackage.icon);
    if (target.empty() || entry.empty()) return;
    zlib_filefunc64_def io;
    // The W set opens the archive by a wide-character path.
    fill_win32_filefunc64W(&io);
    unzFile archive = unzOpen2_64(g_CurPackage.packagePath.GetString(), &io);
    if (!archive) return;
    // The 2 makes minizip ignore case in the entry name.
    if (unzLocateFile(archive, entry.c_str(), 2) == UNZ_OK) WriteCurrentEntry(archive, target);
    unzClose(archive);
}

// Returns the encoder's index, or -1 with *clsid untouched. The MIME type must match exactly, case
// included.
int CCommonHelper::GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid) {
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return -1;
    // The size covers the strings behind the records as well, so it cannot be worked out from
    // count; MimeType points into this buffer.
    std::vector<unsigned char> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return -1;
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return static_cast<int>(i);
        }
    return -1;
}

// The block stays allocated as long as the bitmap may read from it.
Gdiplus::Bitmap* CCommonHelper::BitmapFromMemory(const unsigned char* bytes, int count) {
    if (!bytes || count <= 0) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(count));
    if (!block) return nullptr;
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, bytes, static_cast<size_t>(count));
    IStream* stream = nullptr;
    Gdiplus::Bitmap* bitmap = nullptr;
    // FALSE keeps the release of the stream from freeing the block.
    if (SUCCEEDED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
        bitmap = Gdiplus::Bitmap::FromStream(stream, TRUE);
        stream->Release();
    }
    GlobalUnlock(block);
    return bitmap;
}

// Input that ends before its stream does is damaged: it gives null instead
// of inflating the zero bytes behind it.
unsigned char* GzipUncompress(const unsigned char* data, int size) {
    if (!data || size <= 0) return nullptr;
    const int inputLength = size < kGzipInputLimit ? size : kGzipInputLimit;
    std::vector<unsigned char> input(kGzipInputLimit, 0), output(kGzipOutputLimit, 0);
    std::memcpy(input.data(), data, static_cast<size_t>(inputLength));

    z_stream stream{};
    stream.next_in = input.data();
    stream.next_out = output.data();
    // 47 is 15 + 32: the largest window, with a zlib or gzip header detected by itself.
    int code = inflateInit2(&stream, 47);
    if (code != Z_OK) {
        printf("inflateInit2 error:%d", code);
        return nullptr;
    }
    bool ended = false;
    while (stream.total_out < static_cast<uLong>(kGzipOutputLimit) &&
           stream.total_in < static_cast<uLong>(inputLength)) {
        // One byte each way per call keeps inflate within both arrays, as the loop checks the
        // totals before each step.
        stream.avail_in = 1;
        stream.avail_out = 1;
        code = inflate(&stream, Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (code != Z_OK) {
            printf("inflate error:%d", code);
            inflateEnd(&stream);
            return nullptr;
        }
    }
    // Output that fills the limit is accepted although the stream goes on; the result is then its
    // first 32000 bytes.
    if (!ended && stream.total_out < static_cast<uLong>(kGzipOutputLimit)) {
        printf("inflate error:%d", Z_BUF_ERROR);
        inflateEnd(&stream);
        return nullptr;
    }
    code = inflateEnd(&stream);
    if (code != Z_OK) {
        printf("inflateEnd error:%d", code);
        return nullptr;
    }
    // The extra zero byte ends the text, since no length is returned. The caller releases the
    // array with delete[].
    auto* result = new unsigned char[stream.total_out + 1]();
    std::memcpy(result, output.data(), stream.total_out);
    return result;
}
