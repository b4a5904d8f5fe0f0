// The main of the Windows tests that read pictures as the programs do: the
// test program is started again as the decoder's own process
// (platform/decode_apart.hpp), and is that before it is a test.
#include <gtest/gtest.h>

#include "platform/decode_apart.hpp"

int main(int argc, char** argv) {
    zorvanel::decode_as_child();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
