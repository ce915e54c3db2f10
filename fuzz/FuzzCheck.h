#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// A broken promise ends the run at once: libFuzzer keeps the input as a crash, and the corpus
// replay in the test suite dies on it instead of passing quietly.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Require(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

} // namespace fuzzing
