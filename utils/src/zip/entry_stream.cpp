/*
 * Decodes one zip entry piece by piece and accepts its end only if the total size and CRC match
 * the archive's directory. The constructor checks that the entry can be read and finds its raw
 * bytes; if that fails, open_ stays false and Read returns -1. Read alternates between FillInput,
 * which fetches raw bytes, and a plain copy or inflate into the caller's buffer, with z_ holding
 * the positions for both ways. A call that yields no bytes ends in Finish.
 */
#include "zip/entry_stream.h"

#include <minizip/unzip.h>

#include <cstring>

#include "zip/crc32_fold.h"

namespace qel_internal {

EntryStream::EntryStream(void* zip, zip_io::CachedFile* file, unsigned char* input, unsigned inputSize)
    : zip_(zip), file_(file), input_(input), inputSize_(inputSize) {
    unz_file_info64 info;
    if (!zip_ || !file_ || !input_ || unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return;
    // Stored and deflated entries only; encrypted ones are never readable.
    if ((info.compression_method != 0 && info.compression_method != Z_DEFLATED) || (info.flag & 1)) return;
    // Opening checks the entry's local header and finds where its bytes start.
    int method = 0, level = 0;
    // The last argument asks for raw access, so minizip sets up no inflater of its own beside z_.
    if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return;
    offset_ = unzGetCurrentFileZStreamPos64(zip_);
    remaining_ = info.compressed_size;
    deflated_ = info.compression_method == Z_DEFLATED;
    declared_ = info.uncompressed_size;
    crcWanted_ = info.crc;
    crc_ = 0;
    // Negative window bits select raw deflate data, since zip entries carry no zlib header.
    if (deflated_ && inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
        // open_ is still false here, so the destructor would not close the entry.
        unzCloseCurrentFile(zip_);
        return;
    }
    inflating_ = deflated_;
    open_ = true;
}

EntryStream::~EntryStream() {
    if (inflating_) inflateEnd(&z_);
    if (open_) unzCloseCurrentFile(zip_);
}

bool EntryStream::FillInput() {
    const unsigned n = remaining_ < inputSize_ ? static_cast<unsigned>(remaining_) : inputSize_;
    if (n > 0 && !zip_io::ReadAt(file_, offset_, input_, n)) return false;
    offset_ += n;
    remaining_ -= n;
    // An empty fill marks the end of the input, and Read then stops asking for more.
    if (n == 0) inputDone_ = true;
    z_.next_in = input_;
    z_.avail_in = n;
    return true;
}

// At the end of the data, the bytes must be exactly the declared ones.
int EntryStream::Finish() { return produced_ == declared_ && crc_ == crcWanted_ ? 0 : -1; }

int EntryStream::Read(char* out, unsigned size) {
    if (!open_ || size == 0) return -1;
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = size;
    while (z_.avail_out > 0 && !streamEnded_) {
        if (z_.avail_in == 0 && !inputDone_ && !FillInput()) return -1;
        if (!deflated_) {
            if (z_.avail_in == 0) break;
            const uInt n = z_.avail_in < z_.avail_out ? z_.avail_in : z_.avail_out;
            memcpy(z_.next_out, z_.next_in, n);
            z_.next_in += n;
            z_.avail_in -= n;
            z_.next_out += n;
            z_.avail_out -= n;
            continue;
        }
        const uInt before = z_.avail_out;
        // Z_BUF_ERROR means no progress was possible; while input remains, the loop goes round and
        // fetches it.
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
    // An entry declared empty comes here on the first call and passes with both totals at 0.
    if (n == 0) return Finish();
    produced_ += n;
    if (produced_ > declared_) return -1;
    crc_ = Crc32(crc_, out, n);
    return static_cast<int>(n);
}

}  // namespace qel_internal
