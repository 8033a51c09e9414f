// What the download tests share: file contents that no off-by-one can hide
// in, and a comparison that does not print megabytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace download_checks {

inline std::string Pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    uint32_t x = 2166136261u + seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

inline testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                       << ", first difference at " << at;
}

}  // namespace download_checks
