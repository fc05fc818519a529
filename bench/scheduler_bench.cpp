// One scheduler pass over 1,000 members that run every frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/AllocCounter.h"
#include "core/UpdateManager.h"
#include "platform/Runtime.h"

namespace {

struct Mover final : dl::IBatchUpdate {
    float z = 0;
    void BatchUpdate() override { z -= dl::UpdateManager::deltaTime * 8.0f; }
};

void SchedulerPassAlways(benchmark::State& state) {
    dl::UpdateManager::Reset();
    dl::Runtime rt; // owns the scheduler's sets
    const auto members = static_cast<std::size_t>(state.range(0));
    // Sized once and never grown, so the addresses registered below stay valid.
    std::vector<Mover> movers(members);
    for (auto& m : movers)
        dl::UpdateManager::RegisterSlicedUpdate(&m, dl::UpdateManager::UpdateMode::Always);
    // Runs before the allocation scope opens, so what only a first pass allocates is not counted.
    dl::UpdateManager::RunPass(0.016f); // warm
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        dl::UpdateManager::RunPass(0.016f);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/pass"] = allocs.PerIteration(state);
    // Rate then inverted gives seconds per member update: 10 passes over 1,000 members in 20 µs
    // come out as 2e-9, or 2 ns.
    state.counters["ns/member"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(members),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(movers.data());
    // Runs while `movers` is still alive; it is destroyed before `rt`, being declared later.
    dl::UpdateManager::Reset();
}
BENCHMARK(SchedulerPassAlways)->Arg(1000);

} // namespace
