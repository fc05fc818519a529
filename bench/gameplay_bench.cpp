// One steady frame of a run on the game's own run scene: the full track (tiles, scenery, a
// checkpoint and ten to fifteen rows with their tokens), the ship with its model, the steering
// input and the music, all stepped by the runtime as a player's frame would be. Reports the time
// per frame and the heap allocations per frame, overall and in the frames that spawn nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

#include "bench/AllocCounter.h"
#include "common/ResetAll.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MoveObstacles.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"
#include "support/TempDir.h"

namespace {

using namespace dl;

struct RunScene {
    test::TempDir dataDir; // the player state loads and saves here, never in a real folder
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    scene::RunScene parts;
    GameFlow* flow = nullptr;
    Ship* ship = nullptr;

    explicit RunScene(float luck) {
        testing::ResetAll();
        files::SetDataFolder(dataDir.Path());
        rt.Rand().Seed(2024);
        parts = scene::BuildRunScene(rt);
        flow = parts.flow;
        ship = parts.ship;
        driver.Step();
        GameFlow::Globals::luck = luck;
        flow->StartGame();
        driver.TouchDown(0, {540, 1000});
    }
    ~RunScene() {
        testing::ResetAll();
        files::SetDataFolder("");
    }

    // One frame of play: the finger sweeps across the screen, the ship follows. The ship is
    // kept invincible and the speed steady, so every frame is a frame of the same run.
    void Frame(long n) {
        ship->shipInvincible = true;
        GameSpeed::Globals::speed = 10.0f;
        const float x = 540.0f + 400.0f * std::sin(static_cast<float>(n) * 0.05f);
        driver.TouchMove(0, {x, 1000});
        driver.Step();
    }

    // What a frame created: the spawner's streams and the bursts at the top of the scene.
    struct Marks {
        const void* tile;
        const void* scenery;
        const void* checkpoint;
        const void* row;
        std::size_t roots;
        friend bool operator==(const Marks&, const Marks&) = default;
    };
    Marks Mark() const {
        return {flow->lastSpawnedTile.Get(), flow->lastSpawnedEnvi.Get(),
                flow->lastSpawnedCkPt.Get(), flow->lastSpawnedObst.Get(), rt.Roots().size()};
    }
};

void PlayingFrame(benchmark::State& state) {
    LogCapture quiet; // keep the engine's log lines off the report
    RunScene scene(static_cast<float>(state.range(0)) / 100.0f);
    long n = 0;
    // Steady play: every kind of row and token has come by once (the first of a kind fills its
    // pool), then a minute more, so the streams are full and every row started.
    std::set<const Template*> unseen;
    for (const auto* list : {&scene.flow->ObstaclesBase, &scene.flow->ObstaclesDual,
                             &scene.flow->ObstaclesEdge, &scene.flow->ObstaclesMove,
                             &scene.flow->ObstaclesRotate, &scene.flow->ObstaclesMoveRotate})
        for (const TemplateRef& t : *list)
            unseen.insert(t.get());
    for (const TemplateRef& t :
         {scene.flow->SpeedToken, scene.flow->SlowToken, scene.flow->CointToken})
        unseen.insert(t.get());
    for (long i = 0; i < 30 * 60 * 60 && !unseen.empty(); ++i) {
        scene.Frame(n++);
        for (const SceneObject* row : scene.flow->ObstaclesParent->Children())
            unseen.erase(row->Origin().get());
    }
    for (int i = 0; i < 60 * 60; ++i)
        scene.Frame(n++);

    std::uint64_t quietFrames = 0, quietAllocs = 0, frames = 0, entries = 0;
    bench::AllocCounter::Scope allocs;
    for (auto _ : state) {
        const auto before = scene.Mark();
        const std::uint64_t allocsBefore = bench::AllocCounter::Now();
        scene.Frame(n++);
        const std::uint64_t spent = bench::AllocCounter::Now() - allocsBefore;
        if (scene.Mark() == before) {
            ++quietFrames;
            quietAllocs += spent;
        }
        ++frames;
        entries += MoveObstacles::obstacleTransforms().size();
    }
    state.counters["allocs/frame"] = allocs.PerIteration(state);
    state.counters["allocs/quiet frame"] =
        quietFrames ? static_cast<double>(quietAllocs) / static_cast<double>(quietFrames) : 0.0;
    state.counters["quiet share"] =
        frames ? static_cast<double>(quietFrames) / static_cast<double>(frames) : 0.0;
    state.counters["registry"] =
        frames ? static_cast<double>(entries) / static_cast<double>(frames) : 0;
    state.counters["dead"] = GameFlow::CurrentRunState() == RunState::Dead ? 1 : 0;
    state.counters["warm"] = unseen.empty() ? 1 : 0;
}
// The argument is the token chance in percent: 5 at the lowest upgrade level, 30 for a track
// full of pickups (each one spawns a burst).
BENCHMARK(PlayingFrame)->Arg(5)->Arg(30)->Unit(benchmark::kNanosecond);

} // namespace
