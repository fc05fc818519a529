#pragma once
// Counts heap allocations in the benchmark binary (the global operator new is replaced in
// AllocCounter.cpp, once for every benchmark file). Report allocations per iteration with
//     AllocCounter::Scope scope;  ...  state.counters["allocs"] = scope.PerIteration(state);
#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

namespace dl::bench {

struct AllocCounter {
    static std::atomic<std::uint64_t> count;
    [[nodiscard]] static std::uint64_t Now() { return count.load(std::memory_order_relaxed); }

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
