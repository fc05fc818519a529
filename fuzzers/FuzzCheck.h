#pragma once
// What a fuzz target checks beyond "no sanitizer report": a property that must hold for every
// input. A broken one aborts, so libFuzzer keeps the input as a finding.
#include <cstdio>
#include <cstdlib>

#define DL_FUZZ_CHECK(cond)                                                                        \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
