// One libFuzzer target per group of commands (or the reply check alone), picked when it is built.
#include <cstddef>
#include <cstdint>

#include "areas/areas.h"
#include "reply_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    register_areas();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::target* const t = fuzz::find_target(PONDERLINK_FUZZ_TARGET);
    if (t) fuzz::run_one(*t, data, size);
    return 0;
}
