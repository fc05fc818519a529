// The in-run display rewrites about a dozen labels every second frame: once the labels have
// grown, a refresh must not touch the heap.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/AllocCounter.h"
#include "platform/Runtime.h"
#include "platform/TextLabel.h"

namespace {

void TextLabelRefresh(benchmark::State& state) {
    dl::Runtime rt;
    auto& object = rt.CreateObject("Display");
    auto& score = object.AddComponent<dl::TextLabel>();
    auto& speed = object.AddComponent<dl::TextLabel>();
    auto& fps = object.AddComponent<dl::TextLabel>();
    std::int64_t value = 0;
    // Grow each label once, as the first frames of a run do.
    score.SetInteger(INT64_MIN, "+");
    speed.SetFixed(123456.789, 2, "", " m/s");
    fps.SetText("VSync / 2 (144 FPS)");
    dl::bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        score.SetInteger(value, "+");
        speed.SetFixed(8.0 + static_cast<double>(value % 100) * 0.01, 2, "", " m/s");
        fps.SetText(value % 2 ? "VSync (60 FPS)" : "VSync / 2 (30 FPS)");
        ++value;
        benchmark::DoNotOptimize(score.Text().data());
    }
    state.counters["allocs/refresh"] = allocs.PerIteration(state);
}
BENCHMARK(TextLabelRefresh);

} // namespace
