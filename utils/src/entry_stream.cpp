/*
 * Reads one zip entry through minizip in raw form, inflates it with zlib where needed, and checks
 * the result against the size and checksum in the entry's header. The constructor reports failure
 * only through IsOpen. Read then pulls raw blocks through FillInput and passes the output on until
 * the data ends, where Finish compares the totals. The z_stream member tracks the input and output
 * positions for stored entries as well.
 */
#include "entry_stream.h"

#include <minizip/unzip.h>

namespace qel_internal {

EntryStream::EntryStream(void* zip) : zip_(zip) {
    unz_file_info64 info;
    if (!zip_ || unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return;
    // Stored and deflated entries only; encrypted ones are never readable.
    if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) || (info.flag & 1)) return;
    int method = 0, level = 0;
    // The last argument asks for raw data, so minizip neither inflates nor checks the bytes.
    if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return;
    deflated_ = info.compression_method == Z_DEFLATED;
    declared_ = info.uncompressed_size;
    crcWanted_ = info.crc;
    crc_ = crc32(0L, Z_NULL, 0);
    // Negative window bits mean deflate data without a zlib header, the form in which zip entries
    // hold it.
    if (deflated_ && inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
        unzCloseCurrentFile(zip_);
        return;
    }
    inflating_ = deflated_;
    open_ = true;
}

EntryStream::~EntryStream() {
    // Separate flags, because a stored entry is open without an inflate state to release.
    if (inflating_) inflateEnd(&z_);
    if (open_) unzCloseCurrentFile(zip_);
}

bool EntryStream::FillInput() {
    const int n = unzReadCurrentFile(zip_, input_, sizeof input_);
    if (n < 0) return false;
    // Zero bytes mark the end of the raw data. The flag stops Read from asking again, while
    // inflate may still have output to deliver.
    if (n == 0) inputDone_ = true;
    z_.next_in = input_;
    z_.avail_in = static_cast<uInt>(n);
    return true;
}

// At the end of the data, the bytes must be exactly the declared ones.
int EntryStream::Finish() { return produced_ == declared_ && crc_ == crcWanted_ ? 0 : -1; }

int EntryStream::Read(char* out, unsigned size) {
    // A size of 0 is refused because a return of 0 means the end of the entry.
    if (!open_ || size == 0) return -1;
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = size;
    while (z_.avail_out > 0 && !streamEnded_) {
        if (z_.avail_in == 0 && !inputDone_ && !FillInput()) return -1;
        if (!deflated_) {
            if (z_.avail_in == 0) break;
            const uInt n = z_.avail_in < z_.avail_out ? z_.avail_in : z_.avail_out;
            for (uInt i = 0; i < n; ++i) z_.next_out[i] = z_.next_in[i];
            z_.next_in += n;
            z_.avail_in -= n;
            z_.next_out += n;
            z_.avail_out -= n;
            continue;
        }
        const uInt before = z_.avail_out;
        const int result = inflate(&z_, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            streamEnded_ = true;
        } else if (result == Z_BUF_ERROR && inputDone_ && z_.avail_out == before) {
            break;  // the data ends without the stream's end marker
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            return -1;
        }
    }
    const unsigned n = size - z_.avail_out;
    // Further calls after the end arrive here again and repeat the same verdict.
    if (n == 0) return Finish();
    produced_ += n;
    // With 100 bytes declared and 96 returned so far, a block of 16 makes 112 and fails as a
    // whole.
    if (produced_ > declared_) return -1;
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(out), n);
    return static_cast<int>(n);
}

}  // namespace qel_internal
