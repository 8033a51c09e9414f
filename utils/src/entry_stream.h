// One zip entry's bytes as its archive declares them: the entry is read
// raw and inflated here, so that the declared size and checksum bound what
// comes out. An entry that would give more bytes than it declares fails
// before the first byte beyond them is handed out.
#pragma once

#include <zlib.h>

namespace qel_internal {

class EntryStream {
public:
    // zip is minizip's handle with the entry to read as its current one.
    explicit EntryStream(void* zip);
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
    unsigned char input_[16384];
};

}  // namespace qel_internal
