/*
 * Sets up a headless screen of fixed size, then runs the tests on it.
 */
#include "util.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    win32::testing::use_headless(vcltest::kScreenW, vcltest::kScreenH);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
