#pragma once
// Counts heap allocations in the benchmark binary (the global operator new is replaced in
// AllocCounter.cpp through support/CountingNew.h, once for every benchmark file). Report
// allocations per iteration with
//     AllocCounter::Scope scope;  ...  state.counters["allocs"] = scope.PerIteration(state);
#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "support/HeapAllocations.h"

namespace dl::bench {

struct AllocCounter {
    [[nodiscard]] static std::uint64_t Now() {
        return static_cast<std::uint64_t>(test::heapAllocations.load(std::memory_order_relaxed));
    }

    class Scope {
    public:
        Scope() : start_(Now()) {}
        [[nodiscard]] std::uint64_t Allocations() const { return Now() - start_; }
        [[nodiscard]] double PerIteration(const benchmark::State& state) const {
            return state.iterations() ? static_cast<double>(Allocations()) /
                                            static_cast<double>(state.iterations())
                                      : 0.0;
        }

    private:
        std::uint64_t start_;
    };
};

} // namespace dl::bench
