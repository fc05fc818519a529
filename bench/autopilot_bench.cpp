// The autopilot's plan on its own: the track as the autopilot saw it at moments of a real run
// (the main scene played by the autopilot, a picture every few frames of play), planned over.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/common/Autopilot.h"
#include "app/common/AutopilotPlan.h"
#include "app/common/TrackPicture.h"
#include "bench/AllocCounter.h"
#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/MainScene.h"
#include "support/TempDir.h"

namespace {

using namespace dl;

// Pictures of the track from 20,000 frames of autopilot play.
const std::vector<app::TrackAhead>& Pictures() {
    static const std::vector<app::TrackAhead> pictures = [] {
        LogCapture quiet;
        test::TempDir dataDir;
        testing::ResetAll();
        files::SetDataFolder(dataDir.Path());
        std::vector<app::TrackAhead> out;
        {
            auto rt = std::make_unique<Runtime>();
            rt->Display().screenWidth = 1080;
            rt->Display().screenHeight = 2160;
            rt->Display().safeArea = {0, 0, 1080, 2160};
            rt->Rand().Seed(2024);
            auto driver = std::make_unique<HeadlessDriver>(*rt, 1.0f / 60.0f);
            scene::MainScene scene = scene::BuildMainScene(*rt);
            app::Autopilot pilot;
            for (int f = 0; f < 20000; ++f) {
                driver->SetAxis("Horizontal", pilot.Steer(scene.run));
                pilot.Drive(scene.run, rt->RealTime());
                driver->Step();
                if (f % 7 == 0 && GameFlow::CurrentRunState() == RunState::Playing)
                    out.push_back(app::LookAhead(scene.run));
            }
            scene = {};
        }
        testing::ResetAll();
        files::SetDataFolder("");
        return out;
    }();
    return pictures;
}

// One plan over a picture of the track (each iteration the next picture); how many of them
// found a clear way.
void AutopilotPlan(benchmark::State& state) {
    const auto& pictures = Pictures();
    app::Planner planner;
    std::size_t i = 0;
    long clear = 0;
    for (const auto& p : pictures) // the planner's room grows once
        benchmark::DoNotOptimize(planner.Plan(p));
    bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        const app::PlanResult r = planner.Plan(pictures[i]);
        clear += r.clear ? 1 : 0;
        i = (i + 1) % pictures.size();
    }
    state.counters["clear"] =
        static_cast<double>(clear) / static_cast<double>(std::max<long>(state.iterations(), 1));
    state.counters["allocs/plan"] = allocs.PerIteration(state);
}
BENCHMARK(AutopilotPlan)->Unit(benchmark::kMicrosecond);

} // namespace
