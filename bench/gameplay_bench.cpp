// One steady frame of a run: the full track (tiles, scenery, a checkpoint and ten to fifteen
// rows with their tokens), the ship with its model and the steering input, all stepped by the
// runtime as a player's frame would be. Reports the time per frame and the heap allocations
// per frame, overall and in the frames that spawn nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/AllocCounter.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/MoveEnvironments.h"
#include "core/MoveObstacles.h"
#include "core/MoveTiles.h"
#include "core/MovingObstacle.h"
#include "core/ObstacleColliderHandler.h"
#include "core/RotatingObstacle.h"
#include "core/UpdateManager.h"
#include "platform/BoxTrigger.h"
#include "platform/Canvas.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/ScreenRect.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "ship/InputSystem.h"
#include "ship/Score.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"
#include "ship/Swipe.h"

namespace {

using namespace dl;

TemplateRef Row(const std::string& name, bool obstacle, bool moving = false, bool rotating = false,
                int token = 0) {
    return MakeTemplate(name, [=](SceneObject& root) {
        auto& tags = root.AddComponent<GameTags>();
        tags.Obstacle = obstacle;
        tags.ContainScore = obstacle;
        tags.SpeedToken = token == 1;
        tags.SlowToken = token == 2;
        tags.CoinToken = token == 3;
        tags.CheckPoint = token == 4;
        root.AddComponent<BoxTrigger>(Vec3{}, Vec3{0.8f, 1, 0.5f});
        root.AddComponent<ObstacleColliderHandler>(false);
        if (moving)
            root.AddComponent<MovingObstacle>();
        if (rotating)
            root.AddComponent<RotatingObstacle>();
        auto& visual = root.GetRuntime().CreateObject("Visual", &root);
        visual.AddComponent<MeshRenderer>().materials = {MakeMaterial(name)};
    });
}

// The scene of a run, built as the main scene will hold it (without the menus).
struct RunScene {
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    GameFlow* flow = nullptr;
    Ship* ship = nullptr;

    explicit RunScene(float luck) {
        UpdateManager::Reset();
        MoveObstacles::ClearRegistry();
        GameFlow::Globals::Reset();
        GameSpeed::Globals::Reset();
        ShipGlobals::Reset();
        ScoreGlobals::Reset();
        rt.Rand().Seed(2024);
        rt.CreateObject("UpdateManager").AddComponent<UpdateManager>();
        SceneObject& tiles = rt.CreateObject("Tiles");
        SceneObject& environments = rt.CreateObject("Environments");
        SceneObject& obstacles = rt.CreateObject("Obstacles");
        SceneObject& world = rt.CreateObject("World");
        world.AddComponent<GameSpeed>();
        world.AddComponent<MoveTiles>().TilesParent = tiles;
        world.AddComponent<MoveEnvironments>().EnvironmentsParent = environments;
        world.AddComponent<MoveObstacles>();

        auto menuGraph = std::make_shared<StateMachineGraph>();
        menuGraph->layers.push_back({"Base", "MainMenu", {"MainMenu"}, {}});
        menuGraph->layers.push_back(
            {"Currencies", "Idle", {"Idle", "Currencies.Currencies CKP"}, {}});
        menuGraph->triggers = {"InGame", "PauseMenu", "ResumeGame", "DeadMenu", "MainMenu"};
        SceneObject& ui = rt.CreateObject("UI");
        auto& menu = ui.AddComponent<StateMachine>(menuGraph);
        ui.AddComponent<Canvas>();
        auto& canvas = ui.AddComponent<ScreenRect>();
        ScreenRect* buttons[2];
        for (int i = 0; i < 2; ++i) {
            auto& b = rt.CreateObject("Button", &ui).AddComponent<ScreenRect>();
            b.anchorMin = b.anchorMax = b.pivot = {0, 0};
            b.anchoredPosition = {i ? 840.0f : 40.0f, 100.0f};
            b.sizeDelta = {200, 150};
            buttons[i] = &b;
        }

        auto slotGraph = std::make_shared<StateMachineGraph>();
        slotGraph->layers.push_back({"Base", "Idle", {"Idle"}, {}});
        slotGraph->bools = {{"FlyDown", false}};
        SceneObject& slot = rt.CreateObject("ShipSlot");
        slot.AddComponent<StateMachine>(slotGraph);
        ship = &slot.AddComponent<Ship>();
        SceneObject& model = rt.CreateObject("Model", &slot);
        model.AddComponent<BoxTrigger>(Vec3{}, Vec3{0.5f, 0.5f, 1.0f});
        model.AddComponent<SoundSource>();
        auto& look = model.AddComponent<ShipInterface>();
        auto& hull = rt.CreateObject("Hull", &model).AddComponent<MeshRenderer>();
        hull.materials = {MakeMaterial("Hull"), MakeMaterial("Wireframe")};
        look.shipMeshRenderer = hull;
        look.particleSystemL = rt.CreateObject("FlameL", &model).AddComponent<ParticleSystem>();
        look.particleSystemR = rt.CreateObject("FlameR", &model).AddComponent<ParticleSystem>();
        ship->UIAnimator = menu;
        ship->CollisionParticles = MakeTemplate("Burst", [](SceneObject& root) {
            auto& p = root.AddComponent<ParticleSystem>();
            p.loop = false;
            p.duration = 0.3f;
            p.startLifetime = {0.3f, 0.5f};
        });
        for (AudioClipRef Ship::*clip :
             {&Ship::soundCheckPoint, &Ship::soundCheckPointFullShied, &Ship::soundCrash,
              &Ship::soundCoin, &Ship::soundSpeed, &Ship::soundSlow, &Ship::soundPickupSlow,
              &Ship::soundDead, &Ship::soundCriticalHealth})
            ship->*clip = MakeAudioClip("Sound", 0.5f);

        SceneObject& inputObject = rt.CreateObject("Input");
        auto& input = inputObject.AddComponent<InputSystem>();
        input.ship = ship;
        input.mainCanvas = canvas;
        input.buttton1Rect = buttons[0];
        input.buttton2Rect = buttons[1];
        ship->inputSystem = input;
        inputObject.AddComponent<Swipe>().ShipReference = ship;
        inputObject.AddComponent<Score>();

        SceneObject& flowObject = rt.CreateObject("GameFlow");
        flow = &flowObject.AddComponent<GameFlow>();
        flow->UIAnimator = menu;
        flow->shipSlotTransform = slot;
        flow->ship = ship;
        ship->GameFlow = flow;
        flow->TilesParent = tiles;
        flow->EnvironmentsParent = environments;
        flow->ObstaclesParent = obstacles;
        flow->Tile = MakeTemplate("Tile", nullptr);
        flow->Environments = {MakeTemplate("Scenery", nullptr)};
        flow->CheckPoint = Row("CheckPoint", false, false, false, 4);
        flow->ObstaclesBase = {Row("Base", true)};
        flow->ObstaclesDual = {Row("Dual", true)};
        flow->ObstaclesEdge = {Row("Edge", true)};
        flow->ObstaclesMove = {Row("Move", true, true)};
        flow->ObstaclesRotate = {Row("Rotate", true, false, true)};
        flow->ObstaclesMoveRotate = {Row("MoveRotate", true, true, true)};
        flow->SpeedToken = Row("SpeedToken", false, false, false, 1);
        flow->SlowToken = Row("SlowToken", false, false, false, 2);
        flow->CointToken = Row("CoinToken", false, false, false, 3);

        GameFlow::Globals::luck = luck;
        driver.Step();
        flow->StartGame();
        driver.TouchDown(0, {540, 1000});
    }
    ~RunScene() {
        UpdateManager::Reset();
        MoveObstacles::ClearRegistry();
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
    for (int i = 0; i < 600; ++i) // ten seconds: the streams are full and every row started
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
        entries += MoveObstacles::obstacleTransforms.size();
    }
    state.counters["allocs/frame"] = allocs.PerIteration(state);
    state.counters["allocs/quiet frame"] =
        quietFrames ? static_cast<double>(quietAllocs) / static_cast<double>(quietFrames) : 0.0;
    state.counters["quiet share"] =
        frames ? static_cast<double>(quietFrames) / static_cast<double>(frames) : 0.0;
    state.counters["registry"] =
        frames ? static_cast<double>(entries) / static_cast<double>(frames) : 0;
    state.counters["dead"] = GameFlow::Globals::dead ? 1 : 0;
}
// The argument is the token chance in percent: 5 at the lowest upgrade level, 30 for a track
// full of pickups (each one spawns a burst).
BENCHMARK(PlayingFrame)->Arg(5)->Arg(30)->Unit(benchmark::kNanosecond);

} // namespace
