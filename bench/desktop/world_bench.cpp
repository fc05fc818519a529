// The desktop world's drawing lists for one frame of a run: building the parts from the scene
// (arg 0), and that plus baking the fog and ordering them far to near for the chase camera
// (arg 1). The same frame every iteration, so what the heap gives once the buffers have grown
// shows in allocs/frame.
#include <benchmark/benchmark.h>

#include "app/desktop/View.h"
#include "app/desktop/WorldView.h"
#include "bench/AllocCounter.h"
#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/RunScene.h"
#include "support/TempDir.h"

namespace {

using namespace dl;

void WorldFrame(benchmark::State& state) {
    testing::ResetGlobals();
    test::TempDir dir;
    files::SetDataFolder(dir.Path());
    LogCapture log;
    {
        Runtime rt;
        rt.Rand().Seed(5);
        DisplayState& d = rt.Display();
        d.screenWidth = d.renderWidth = 1080;
        d.screenHeight = d.renderHeight = 1920;
        d.safeArea = {0, 0, 1080, 1920};
        scene::RunScene scene = scene::BuildRunScene(rt);
        HeadlessDriver driver{rt, 1.0f / 60.0f};
        driver.RunFor(0.2f);
        scene.flow->StartGame();
        driver.RunFor(12.0f); // rows, tokens and scenery all in sight
        desktop::WorldView world;
        const bool order = state.range(0) == 1;
        for (int warm = 0; warm < 3; ++warm) {
            world.Build(scene, rt.RealTime());
            world.Prepare(desktop::ChaseCamera(world.ShipX(), 1080.0f / 1920.0f).eye);
        }
        bench::AllocCounter::Scope allocs;
        for (auto _ : state) {
            world.Build(scene, rt.RealTime());
            if (order)
                world.Prepare(desktop::ChaseCamera(world.ShipX(), 1080.0f / 1920.0f).eye);
            benchmark::DoNotOptimize(world.List().Ordered().data());
        }
        state.counters["allocs/frame"] = allocs.PerIteration(state);
        state.counters["parts"] = static_cast<double>(world.List().PartCount());
        state.counters["drawn vertices"] = static_cast<double>(world.List().Ordered().size());
    }
    files::SetDataFolder("");
    testing::ResetGlobals();
}
BENCHMARK(WorldFrame)->Arg(0)->Arg(1);

} // namespace
