#include "platform/engine/Console.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Console lines are asserted through ConsoleCapture; printing them only adds noise.
    if (std::getenv("MUSEUM_TEST_VERBOSE") == nullptr) {
        engine::Console::SetEcho(false);
    }
    return RUN_ALL_TESTS();
}
