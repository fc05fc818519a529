#pragma once
// Every heap allocation of the test_presentation binary is counted (operator new is replaced in
// AllocationCounter.cpp), so a test can check that a hot path leaves the heap alone.
#include <atomic>

namespace dl::testing {

extern std::atomic<long> allocationCount;

} // namespace dl::testing
