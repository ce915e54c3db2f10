/*
 * Hands libFuzzer's bytes to the target-data check, which aborts when a promise breaks.
 */
#include "fuzz/platform/tracking/TargetDataInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::TargetDataInput(data, size);
}
