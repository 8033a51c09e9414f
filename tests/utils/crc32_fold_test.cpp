// The folded CRC-32 against zlib's over the lengths and alignments at which
// its folding steps change: under one fold, whole and partial 16- and
// 64-byte groups, and long runs; from several starting values and continued
// across pieces.
#include "zip/crc32_fold.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using qel_internal::Crc32;

namespace {

std::vector<unsigned char> Noise(size_t size) {
    std::vector<unsigned char> bytes(size);
    uint32_t state = 2463534242u;
    for (unsigned char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

const size_t kLengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 143, 191, 192, 255, 1000, 4096, 65599,
                           (1u << 20) + 13};
const unsigned long kStarts[] = {0, 0xFFFFFFFFul, 0x9E3779B9ul};

}  // namespace

TEST(Crc32, EqualsZlibForEveryLengthAlignmentAndStart) {
    const std::vector<unsigned char> bytes = Noise((1u << 20) + 64);
    for (size_t length : kLengths)
        for (size_t align = 0; align < 16; ++align)
            for (unsigned long start : kStarts)
                ASSERT_EQ(crc32_z(start, bytes.data() + align, length), Crc32(start, bytes.data() + align, length))
                    << "length " << length << ", alignment " << align << ", start " << start;
}

TEST(Crc32, ContinuesAcrossPiecesAsOneRun) {
    const std::vector<unsigned char> bytes = Noise(300000);
    const unsigned long whole = crc32_z(0, bytes.data(), bytes.size());
    for (size_t cut : {1u, 63u, 64u, 100u, 4097u, 299999u}) {
        const unsigned long first = Crc32(0, bytes.data(), cut);
        EXPECT_EQ(whole, Crc32(first, bytes.data() + cut, bytes.size() - cut)) << "cut at " << cut;
    }
}
