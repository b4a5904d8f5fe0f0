// One libFuzzer entry point; the build names the check it runs.
#include <cstddef>
#include <cstdint>

#include "checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zorvanel::fuzz::ZORVANEL_FUZZ_CHECK(data, size);
    return 0;
}
