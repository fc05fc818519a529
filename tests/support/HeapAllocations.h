#pragma once
// The number of heap allocations so far, in a binary that counts them (one of its source files
// includes support/CountingNew.h).
#include <atomic>

namespace dl::test {

inline std::atomic<long> heapAllocations{0};

} // namespace dl::test
