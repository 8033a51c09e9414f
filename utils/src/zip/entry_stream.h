// One zip entry's bytes as its archive declares them: the entry's raw bytes
// are read straight from the file and inflated here, so that the declared
// size and checksum bound what comes out. An entry that would give more
// bytes than it declares fails before the first byte beyond them is handed
// out.
#pragma once

#include <zlib.h>

#include "zip_file_io.h"

namespace qel_internal {

class EntryStream {
public:
    // zip is minizip's handle with the entry to read as its current one,
    // file the file under it; the raw bytes pass through input, of
    // inputSize bytes.
    EntryStream(void* zip, zip_io::CachedFile* file, unsigned char* input, unsigned inputSize);
    ~EntryStream();
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    bool IsOpen() const { return open_; }
    // Bytes placed in out (1 to size); 0 at the end of an entry whose size
    // and checksum are as declared; -1 on any failure.
    int Read(char* out, unsigned size);

private:
    bool FillInput();
    int Finish();

    void* zip_;
    zip_io::CachedFile* file_;
    unsigned char* input_;
    unsigned inputSize_;
    unsigned long long offset_ = 0;     // of the raw bytes not read yet
    unsigned long long remaining_ = 0;  // raw bytes not read yet
    bool open_ = false;
    bool deflated_ = false;
    bool inflating_ = false;
    bool streamEnded_ = false;
    bool inputDone_ = false;
    unsigned long long declared_ = 0;
    unsigned long long produced_ = 0;
    unsigned long crcWanted_ = 0;
    unsigned long crc_ = 0;
    z_stream z_{};
};

}  // namespace qel_internal
