// The benchmark binary counts its heap allocations (see AllocCounter.h) and has one main.
#include "bench/AllocCounter.h"

#include "support/CountingNew.h"

BENCHMARK_MAIN();
