/*
 * Computes a digest by feeding bytes into a running state in blocks of 64. The static GetMD5
 * functions each make an object, pass their data through Update and call Final once. Update keeps
 * an incomplete block in m_buffer and hands full ones to Transform, which mixes them into m_state.
 * Final pads through Update as well, which changes the counters and the state, so an object serves
 * for one digest.
 */
#include "helper/MD5Checksum.h"

#include <cstring>
#include <string>

namespace {

// Step i of Transform adds entry i, so the order matters as much as the values.
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The row is the round, the column the step modulo 4.
const int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31; 0 would shift by 32, which is undefined.
uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

CMD5Checksum::CMD5Checksum() : m_buffer{}, m_count{0, 0}, m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CMD5Checksum::Transform(const unsigned char block[64]) {
    uint32_t x[16];
    // Words are read low byte first on any machine. The cast keeps a top byte of 0x80 or more from
    // overflowing a signed int.
    for (int i = 0; i < 16; ++i)
        x[i] = block[i * 4] | (block[i * 4 + 1] << 8) | (block[i * 4 + 2] << 16) |
               (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0: f = (b & c) | (~b & d); k = i; break;
            // Each round visits the 16 words in its own order: here i = 16, 17 give words 1 and 6.
            case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        // Computed before the registers move on, because it needs the old values of all four.
        const uint32_t next = b + Rotate(a + f + kSines[i] + x[k], kShifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the earlier state, which chains the blocks together.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5Checksum::Update(const unsigned char* bytes, size_t count) {
    // The bytes waiting in m_buffer follow from the bit count, so this must be read before the
    // count grows.
    size_t filled = (m_count[0] >> 3) & 63;
    // Joining the two words in 64 bits carries an overflow of the low one into the high one.
    const uint64_t bits = (static_cast<uint64_t>(m_count[1]) << 32 | m_count[0]) + static_cast<uint64_t>(count) * 8;
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);
    size_t used = 0;
    // With 60 bytes waiting and 10 new ones, 4 complete the block and the last 6 start the next.
    // Whole blocks are digested straight from the input.
    if (filled + count >= 64) {
        used = 64 - filled;
        std::memcpy(m_buffer + filled, bytes, used);
        Transform(m_buffer);
        for (; used + 64 <= count; used += 64) Transform(bytes + used);
        filled = 0;
    }
    std::memcpy(m_buffer + filled, bytes + used, count - used);
}

CString CMD5Checksum::Final() {
    unsigned char length[8];
    // The length is saved before padding, since Update counts the padding too.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(m_count[i / 4] >> ((i % 4) * 8));
    const size_t filled = (m_count[0] >> 3) & 63;
    static const unsigned char kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64 so that the 8 length bytes complete a block: 3 waiting bytes need
    // 53, 56 need a full 64.
    Update(kPadding, filled < 56 ? 56 - filled : 120 - filled);
    Update(length, 8);
    static const wchar_t kDigits[] = L"0123456789abcdef";
    CString text;
    // Low byte first: 0x67452301 prints as "01234567".
    for (uint32_t word : m_state)
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (word >> (i * 8)) & 0xFF;
            text += kDigits[byte >> 4];
            text += kDigits[byte & 15];
        }
    return text;
}

CString CMD5Checksum::GetMD5(const CString& text) {
    std::string narrow;
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr,
                                      nullptr);
    // Text that converts to nothing is digested as zero bytes.
    if (n > 0) {
        narrow.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), text.GetLength(), &narrow[0], n, nullptr, nullptr);
    }
    CMD5Checksum digest;
    digest.Update(reinterpret_cast<const unsigned char*>(narrow.data()), narrow.size());
    return digest.Final();
}

CString CMD5Checksum::GetMD5(CFile& file) {
    CMD5Checksum digest;
    unsigned char block[1024];
    try {
        // A read of 0 bytes marks the end. The file is left there, still open.
        for (UINT n; (n = file.Read(block, sizeof block)) > 0;) digest.Update(block, n);
    } catch (CFileException&) {
        OutputDebugStringW(L"CMD5Checksum::GetMD5: CFileException caught");
        throw;
    }
    return digest.Final();
}
