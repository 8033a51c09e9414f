// The bytes are folded 64 at a time into four 128-bit remainders by
// carry-less multiplication with x^n mod P for the folding distance, the four
// folded into one, and that remainder's 16 bytes and the bytes after it go
// through zlib, whose CRC of a remainder equals the CRC of what it stands for.
#include "zip/crc32_fold.h"

#include <cpuid.h>
#include <immintrin.h>
#include <zlib.h>

namespace qel_internal {

namespace {

// Folding distance d: the low half moves by x^(d + 32) mod P, the high half
// by x^(d - 32) mod P, each bit-reflected and shifted left by one.
const long long kBy512Low = 0x154442bd4, kBy512High = 0x1c6e41596;
const long long kBy128Low = 0x1751997d0, kBy128High = 0x0ccaa009e;

const size_t kFoldedMin = 64;
const unsigned long kZeroRegister = 0xFFFFFFFFul;  // zlib inverts it on the way in

bool HasCarrylessMultiply() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
}

// x moved the folding distance on, added to the bytes that lie there.
__attribute__((target("pclmul,sse2"))) __m128i Fold(__m128i x, __m128i there, __m128i distance) {
    const __m128i low = _mm_clmulepi64_si128(x, distance, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, distance, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), there);
}

__attribute__((target("pclmul,sse2"))) __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The CRC of size bytes, at least kFoldedMin. zlib's register starts inverted;
// added to the first bytes it counts as their part of the remainder.
// 32-bit Windows aligns the stack to 4 bytes only, and vectors spilled to
// it need 16.
__attribute__((target("pclmul,sse2"), force_align_arg_pointer)) unsigned long FoldedCrc(
    unsigned long crc, const unsigned char* p, size_t size) {
    const __m128i by512 = _mm_set_epi64x(kBy512High, kBy512Low);
    const __m128i by128 = _mm_set_epi64x(kBy128High, kBy128Low);
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x0 = Fold(x0, Load(p), by512);
        x1 = Fold(x1, Load(p + 16), by512);
        x2 = Fold(x2, Load(p + 32), by512);
        x3 = Fold(x3, Load(p + 48), by512);
    }
    x0 = Fold(Fold(Fold(x0, x1, by128), x2, by128), x3, by128);
    for (; size >= 16; p += 16, size -= 16) x0 = Fold(x0, Load(p), by128);
    unsigned char remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x0);
    return crc32_z(crc32(kZeroRegister, remainder, sizeof remainder), p, size);
}

}  // namespace

unsigned long Crc32(unsigned long crc, const void* bytes, size_t size) {
    static const bool folded = HasCarrylessMultiply();
    if (folded && size >= kFoldedMin) return FoldedCrc(crc, static_cast<const unsigned char*>(bytes), size);
    return crc32_z(crc, static_cast<const Bytef*>(bytes), size);
}

}  // namespace qel_internal
