/*
 * Runs the registered tests on a headless 1366 x 768 screen.
 */
#include <gtest/gtest.h>
#include <win32/testing.h>

int main(int argc, char** argv) {
    win32::testing::use_headless(1366, 768);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
