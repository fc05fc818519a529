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

// Every template the track spawns rows and tokens from.
std::set<const Template*> TrackTemplates(const GameFlow& flow) {
    std::set<const Template*> all;
    for (const auto* list : {&flow.ObstaclesBase, &flow.ObstaclesDual, &flow.ObstaclesEdge,
                             &flow.ObstaclesMove, &flow.ObstaclesRotate, &flow.ObstaclesMoveRotate})
        for (const TemplateRef& t : *list)
            all.insert(t.get());
    for (const TemplateRef& t : {flow.SpeedToken, flow.SlowToken, flow.CointToken})
        all.insert(t.get());
    return all;
}

// A run kept alive (invincible, steady speed) while the finger sweeps: the same frame a
// player's run has, menus, display and music included.
void MainScenePlayingFrame(benchmark::State& state) {
    LogCapture quiet;
    Game game;
    game.driver->Step();
    game.scene.run.flow->StartGame();
    game.driver->TouchDown(0, {540, 1000});
    long n = 0;
    const auto frame = [&] {
        game.scene.run.ship->shipInvincible = true;
        GameSpeed::Globals::speed = 10.0f;
        const float x = 540.0f + 400.0f * std::sin(static_cast<float>(n++) * 0.05f);
        game.driver->TouchMove(0, {x, 1000});
        game.driver->Step();
    };
    // Steady play: every kind of row and token has come by once (the first of a kind fills
    // its pool), then a minute more.
    const GameFlow& flow = *game.scene.run.flow;
    std::set<const Template*> unseen = TrackTemplates(flow);
    for (long i = 0; i < 30 * 60 * 60 && !unseen.empty(); ++i) {
        frame();
        for (const SceneObject* row : flow.ObstaclesParent->Children())
            unseen.erase(row->Origin().get());
    }
    for (int i = 0; i < 60 * 60; ++i)
        frame();
    bench::AllocCounter::Scope allocs;
    for (auto _ : state)
        frame();
    state.counters["allocs/frame"] = allocs.PerIteration(state);
    state.counters["playing"] = GameFlow::CurrentRunState() == RunState::Playing ? 1 : 0;
    state.counters["warm"] = unseen.empty() ? 1 : 0;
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
        Game game;
        game.driver->Step();
        game.scene.run.flow->StartGame();
        game.driver->TouchDown(0, {540, 1000});
        long n = 0;
        const auto frame = [&] {
            game.scene.run.ship->shipInvincible = true;
            const float x = 540.0f + 400.0f * std::sin(static_cast<float>(n++) * 0.05f);
            game.driver->TouchMove(0, {x, 1000});
            game.driver->Step();
        };
        const GameFlow& flow = *game.scene.run.flow;
        std::set<const Template*> unseen;
        for (const auto* list :
             {&flow.ObstaclesBase, &flow.ObstaclesDual, &flow.ObstaclesEdge, &flow.ObstaclesMove,
              &flow.ObstaclesRotate, &flow.ObstaclesMoveRotate})
            for (const TemplateRef& t : *list)
                unseen.insert(t.get());
        for (long i = 0; i < 30 * 60 * 60 && !unseen.empty(); ++i) {
            frame();
            for (const SceneObject* row : flow.ObstaclesParent->Children())
                unseen.erase(row->Origin().get());
        }
        for (long i = 0; i < kFrames; ++i)
            frame();
        const auto start = std::chrono::steady_clock::now();
        bench::AllocCounter::Scope allocs;
        for (long i = 0; i < kFrames; ++i)
            frame();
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
