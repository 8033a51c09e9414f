/*
 * Runs all tests here, unless RunInOwnFolder already ran them in a copy.
 */
#include "support/program_copy.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    int code = 0;
    if (qel_test::RunInOwnFolder(code)) return code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
