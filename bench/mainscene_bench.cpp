// The whole game's main scene, headless: one Playing frame (time and heap allocations), the
// autopilot's frames per second as the terminal runner plays them, and start-up to the first
// frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>

#include "app/common/Autopilot.h"
#include "app/common/TrackPicture.h"
#include "bench/AllocCounter.h"
#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/MainScene.h"
#include "ship/Ship.h"
#include "support/TempDir.h"

namespace {

using namespace dl;

struct Game {
    test::TempDir dataDir;
    std::unique_ptr<Runtime> rt;
    std::unique_ptr<HeadlessDriver> driver;
    scene::MainScene scene;

    Game() {
        testing::ResetAll();
        files::SetDataFolder(dataDir.Path());
        rt = std::make_unique<Runtime>();
        rt->Display().screenWidth = 1080;
        rt->Display().screenHeight = 2160;
        rt->Display().safeArea = {0, 0, 1080, 2160};
        rt->Rand().Seed(2024);
        driver = std::make_unique<HeadlessDriver>(*rt, 1.0f / 60.0f);
        scene = scene::BuildMainScene(*rt);
    }
    ~Game() {
        scene = {};
        driver.reset();
        rt.reset();
        testing::ResetAll();
        files::SetDataFolder("");
    }
};

// Every template the track spawns rows from, and its tokens' when `withTokens`.
std::set<const Template*> TrackTemplates(const GameFlow& flow, bool withTokens) {
    std::set<const Template*> all;
    for (const auto* list : {&flow.ObstaclesBase, &flow.ObstaclesDual, &flow.ObstaclesEdge,
                             &flow.ObstaclesMove, &flow.ObstaclesRotate, &flow.ObstaclesMoveRotate})
        for (const TemplateRef& t : *list)
            all.insert(t.get());
    if (withTokens)
        for (const TemplateRef& t : {flow.SpeedToken, flow.SlowToken, flow.CointToken})
            all.insert(t.get());
    return all;
}

// A run kept alive (invincible; at a steady speed when asked) while the finger sweeps: the
// same frame a player's run has, menus, display and music included.
struct SweepingRun {
    Game game;
    bool steadySpeed;
    long n = 0;
    explicit SweepingRun(bool steady) : steadySpeed(steady) {
        game.driver->Step();
        game.scene.run.flow->StartGame();
        game.driver->TouchDown(0, {540, 1000});
    }
    void Frame() {
        game.scene.run.ship->shipInvincible = true;
        if (steadySpeed)
            GameSpeed::Globals::speed = 10.0f;
        const float x = 540.0f + 400.0f * std::sin(static_cast<float>(n++) * 0.05f);
        game.driver->TouchMove(0, {x, 1000});
        game.driver->Step();
    }
    // Plays until every kind in `kinds` has come by once (the first of a kind fills its pool;
    // at most 30 minutes), then `more` frames; true when every kind came.
    bool WarmUp(std::set<const Template*> kinds, long more) {
        const GameFlow& flow = *game.scene.run.flow;
        for (long i = 0; i < 30 * 60 * 60 && !kinds.empty(); ++i) {
            Frame();
            for (const SceneObject* row : flow.ObstaclesParent->Children())
                kinds.erase(row->Origin().get());
        }
        for (long i = 0; i < more; ++i)
            Frame();
        return kinds.empty();
    }
};

// Steady play: every kind of row and token has come by once, then a minute more.
void MainScenePlayingFrame(benchmark::State& state) {
    LogCapture quiet;
    SweepingRun run(true);
    const bool warm = run.WarmUp(TrackTemplates(*run.game.scene.run.flow, true), 60 * 60);
    bench::AllocCounter::Scope allocs;
    for (auto _ : state)
        run.Frame();
    state.counters["allocs/frame"] = allocs.PerIteration(state);
    state.counters["playing"] = GameFlow::CurrentRunState() == RunState::Playing ? 1 : 0;
    state.counters["warm"] = warm ? 1 : 0;
}
BENCHMARK(MainScenePlayingFrame)->Unit(benchmark::kNanosecond);

// Ten minutes of game time in one run, counted after the track's pools have filled (every kind
// of row seen once, then ten minutes more), as the steady-play allocation test plays them: the
// heap allocations of the whole stretch, per frame, and the time of a frame.
void MainSceneTenMinutesOfPlay(benchmark::State& state) {
    LogCapture quiet;
    constexpr long kFrames = 10 * 60 * 60;
    double allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        SweepingRun run(false);
        run.WarmUp(TrackTemplates(*run.game.scene.run.flow, false), kFrames);
        const auto start = std::chrono::steady_clock::now();
        bench::AllocCounter::Scope allocs;
        for (long i = 0; i < kFrames; ++i)
            run.Frame();
        allocations += static_cast<double>(allocs.Allocations());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    state.counters["allocs/10min"] = allocations / static_cast<double>(state.iterations());
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MainSceneTenMinutesOfPlay)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the terminal runner does each frame under the autopilot: the picture ahead, the lane,
// the buttons a player would press (a slow-down charge spent, a run started from the main menu,
// the dead menu's way back), one step. Deaths and new runs included.
void HeadlessAutopilotFrame(benchmark::State& state) {
    LogCapture quiet;
    Game game;
    app::Autopilot pilot;
    for (auto _ : state) {
        game.driver->SetAxis("Horizontal", pilot.Play(game.scene, game.rt->RealTime(), 0, true));
        game.driver->Step();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames/plan"] =
        static_cast<double>(state.iterations()) / static_cast<double>(std::max(pilot.Plans(), 1L));
}
BENCHMARK(HeadlessAutopilotFrame)->Unit(benchmark::kNanosecond)->Iterations(300000);

// A fresh process's work up to its first frame: the runtime, the whole main scene (the save
// loaded from an empty folder), one step.
void StartupToFirstFrame(benchmark::State& state) {
    LogCapture quiet;
    for (auto _ : state) {
        Game game;
        game.driver->Step();
        benchmark::DoNotOptimize(game.rt->FrameCount());
    }
}
BENCHMARK(StartupToFirstFrame)->Unit(benchmark::kMicrosecond);

} // namespace
