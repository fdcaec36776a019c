#include <gtest/gtest.h>
#include <layer/testing.h>

int main(int argc, char** argv) {
    layer::testing::use_headless(1366, 768);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
