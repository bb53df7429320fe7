// The main of the test programs that run commands: every area's rows are in the index before any test.

#include <gtest/gtest.h>

#include "areas/areas.h"

int main(int argc, char** argv) {
    register_areas();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
