/*
 * Builds a test input by copying a randomly chosen seed and applying a few random edits to it in
 * turn. All choices come from the one generator passed in, so the same seeds and generator state
 * give the same bytes. Adding, removing or reordering a random draw or a table entry therefore
 * changes the input behind existing case numbers. An edit may leave the string empty, and the
 * edits that need bytes then do nothing.
 */
#include "fuzz_mutate.h"

#include <algorithm>
#include <cstring>

namespace qel_fuzz {

namespace {

const size_t kMostInputBytes = 8u << 20;

const char* const kTokens[] = {
    "../", "..\\", "..", "...", " . /", "/", "\\", ":", "C:", "<x>", "</x>", "<", ">", "/>", "\"", "'",
    "<![CDATA[", "]]>", "<!--", "-->", "&#0;", "&amp;", "[", "]", "{", "}", "{\"a\":", ",", "\\u0000",
    "|", "%", "%00", "%FF", "+", "=", "\xFF\xFE", "\xEF\xBB\xBF", "\xC0\x80", "\x00", "  ", "\r\n",
    "4294967295", "-1", "2147483648", "99999999999999999999", "1e999", "NaN", "tobrelin://",
};

const uint32_t kWords[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

void Repeat(std::string& bytes, Rng& rng) {
    if (bytes.empty()) return;
    const size_t at = rng.Below(bytes.size());
    // at is below the size, so the chunk has 1 to 16 bytes and stays inside the string.
    const size_t length = 1 + rng.Below(std::min<size_t>(16, bytes.size() - at));
    // Mostly a few copies, now and then thousands.
    const size_t times = rng.Below(4) == 0 ? 1 + rng.Below(20000) : 1 + rng.Below(8);
    const std::string chunk = bytes.substr(at, length);
    std::string copies;
    copies.reserve(std::min(kMostInputBytes, chunk.size() * times));
    for (size_t i = 0; i < times && copies.size() < kMostInputBytes; ++i) copies += chunk;
    // The copies go in front of the original: chunk "b" of "abc" with three copies gives "abbbbc".
    bytes.insert(at, copies);
}

void MutateOnce(std::string& bytes, const std::vector<std::string>& seeds, Rng& rng) {
    switch (rng.Below(9)) {
    case 0:
        if (!bytes.empty()) bytes[rng.Below(bytes.size())] ^= static_cast<char>(1u << rng.Below(8));
        break;
    case 1:
        if (!bytes.empty()) bytes[rng.Below(bytes.size())] = static_cast<char>(rng.Below(256));
        break;
    case 2: {
        std::string random(1 + rng.Below(16), '\0');
        for (char& c : random) c = static_cast<char>(rng.Below(256));
        bytes.insert(rng.Below(bytes.size() + 1), random);
        break;
    }
    case 3:
        if (!bytes.empty()) {
            const size_t at = rng.Below(bytes.size());
            bytes.erase(at, 1 + rng.Below(std::min<size_t>(64, bytes.size() - at)));
        }
        break;
    case 4:
        Repeat(bytes, rng);
        break;
    case 5:
        if (bytes.size() >= 4) {
            const uint32_t word = kWords[rng.Below(sizeof kWords / sizeof kWords[0])];
            // Offsets stop at size minus 4 so that the whole word fits; a 4-byte string leaves
            // only offset 0.
            memcpy(&bytes[rng.Below(bytes.size() - 3)], &word, 4);
        }
        break;
    case 6:
        bytes.resize(rng.Below(bytes.size() + 1));
        break;
    case 7: {
        const std::string& other = seeds[rng.Below(seeds.size())];
        const size_t from = rng.Below(other.size() + 1);
        bytes = bytes.substr(0, rng.Below(bytes.size() + 1)) + other.substr(from);
        break;
    }
    default: {
        const char* token = kTokens[rng.Below(sizeof kTokens / sizeof kTokens[0])];
        // The "\x00" token has strlen 0, and the minimum of 1 still inserts its single zero byte.
        bytes.insert(rng.Below(bytes.size() + 1), token, std::max<size_t>(1, strlen(token)));
        break;
    }
    }
    // Insertions and splices can pass the limit, so the cut comes after each edit, before the next
    // one can grow the string further.
    if (bytes.size() > kMostInputBytes) bytes.resize(kMostInputBytes);
}

}  // namespace

// Next only shifts and XORs the state, so a zero state would stay zero and return 0 for ever.
Rng::Rng(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}

uint64_t Rng::Next() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

size_t Rng::Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

// The reader's name goes into the hash, so that readers sharing a run seed and case number get
// different random streams.
uint64_t CaseSeed(uint64_t runSeed, const std::string& reader, uint64_t caseNumber) {
    uint64_t hash = 0xCBF29CE484222325ull ^ runSeed;  // FNV-1a over the reader's name
    for (unsigned char c : reader) hash = (hash ^ c) * 0x100000001B3ull;
    Rng mix(hash ^ (caseNumber * 0x9E3779B97F4A7C15ull));
    return mix.Next();
}

std::string Mutate(const std::vector<std::string>& seeds, Rng& rng) {
    if (seeds.empty()) return std::string();
    std::string bytes = seeds[rng.Below(seeds.size())];
    for (size_t n = 1 + rng.Below(4); n > 0; --n) MutateOnce(bytes, seeds, rng);
    return bytes;
}

}  // namespace qel_fuzz
