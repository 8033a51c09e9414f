// MD5 digests (RFC 1321) as 32 lower-case hexadecimal digits. Each call
// builds its own object, so threads share nothing.
#pragma once

#include "CString.h"
#include "File.h"

#include <cstdint>

class CMD5Checksum {
public:
    CMD5Checksum();
    virtual ~CMD5Checksum() = default;

    // The text as the calling thread's ANSI code page gives it.
    static CString GetMD5(const CString& text);
    // The file from its current position to its end; a read failure is
    // raised to the caller.
    static CString GetMD5(CFile& file);

private:
    void Update(const unsigned char* bytes, size_t count);
    CString Final();
    void Transform(const unsigned char block[64]);

    unsigned char m_buffer[64];
    uint32_t m_count[2];  // bits digested, low word first
    uint32_t m_state[4];
};
