// Mutated inputs for the fuzz run: each case is made from the reader's seeds
// by a generator seeded with the run's seed, the reader and the case number,
// so any case can be made again from those three.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel_fuzz {

class Rng {
public:
    explicit Rng(uint64_t seed);
    uint64_t Next();
    // 0 to n-1; 0 when n is 0.
    size_t Below(size_t n);

private:
    uint64_t state_;
};

uint64_t CaseSeed(uint64_t runSeed, const std::string& reader, uint64_t caseNumber);

// One to four byte-level and token mutations of a seed (or of two spliced):
// bit flips, special bytes and words, insertions, deletions, cuts, and
// chunks repeated up to thousands of times (deep nesting, huge counts).
std::string Mutate(const std::vector<std::string>& seeds, Rng& rng);

}  // namespace qel_fuzz
