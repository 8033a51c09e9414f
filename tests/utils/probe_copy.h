// Copies of the sibling probe under chosen executable names, each in a
// folder of its own beside its own copy of the utility library, started in
// command mode.
#pragma once

#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace qel_test {

struct ProbeCopy {
    TempDir dir;
    std::wstring exe;

    explicit ProbeCopy(const std::wstring& exeName = L"sibling_probe.exe") : exe(dir / exeName) {
        EXPECT_TRUE(CopyFileTo(BesideTest(L"QelUtils_x64.dll"), dir / L"QelUtils_x64.dll"));
        EXPECT_TRUE(CopyFileTo(BesideTest(L"sibling_probe.exe"), exe));
    }
    bool Start(ChildProcess& probe) const { return probe.Start(L"\"" + exe + L"\" cmd"); }
};

inline std::string NextLine(ChildProcess& probe) {
    std::string line;
    EXPECT_TRUE(probe.ReadLine(line)) << "the probe said nothing";
    return line;
}

}  // namespace qel_test
