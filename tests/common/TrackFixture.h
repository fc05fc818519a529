#pragma once
// A minimal track scene for the run and ship tests: the scheduler, the three movers and the speed,
// GameFlow with one template per family (plus tokens, checkpoint, tile and scenery), the menu
// state machine and the ship slot's state machine. Each row template carries its tags, its
// collision switch and one box volume on its root, and its visible part as first child.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/ResetAll.h"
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
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/ScreenRect.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/InputSystem.h"
#include "ship/Score.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"
#include "ship/Swipe.h"
#include "support/TempDir.h"

namespace dl::testing {

// Five standard deviations of a share estimated from n draws: a seed can be unlucky, but not
// this unlucky, and a wrong share (off by a point or more) still fails.
inline double Tolerance(double p, int n) {
    return 5.0 * std::sqrt(p * (1.0 - p) / n);
}

using scene::RowFlags;

// A row template of the game's own kind with a single volume of the given size.
inline TemplateRef RowTemplate(const std::string& name, RowFlags flags, Vec3 boxSize,
                               bool moving = false, bool rotating = false) {
    return scene::RowTemplate(name, flags, {{{}, boxSize}}, moving, rotating);
}

inline StateMachine& MenuMachine(SceneObject& object) {
    auto graph = std::make_shared<StateMachineGraph>();
    graph->layers.push_back({"Base", "MainMenu", {"MainMenu"}, {}});
    graph->layers.push_back({"Currencies", "Idle", {"Idle", "Currencies.Currencies CKP"}, {}});
    graph->triggers = {"InGame", "PauseMenu", "ResumeGame", "DeadMenu", "MainMenu", "Back"};
    return object.AddComponent<StateMachine>(graph);
}

inline StateMachine& SlotMachine(SceneObject& object) {
    auto graph = std::make_shared<StateMachineGraph>();
    graph->layers.push_back({"Base", "Idle", {"Idle"}, {}});
    graph->bools = {{"FlyDown", false}};
    return object.AddComponent<StateMachine>(graph);
}

class TrackTest : public ::testing::Test {
protected:
    static constexpr const char* kRowNames[] = {"Base", "Dual",   "Edge",
                                                "Move", "Rotate", "MoveRotate"};
    TrackTest() {
        ResetAll();
        files::SetDataFolder(dataDir.Path()); // saves land here, never in a player's folder
        Variables::Hooks::tryAutoCloudSync = [this] { ++cloudSyncs; };
        rt.Rand().Seed(1234);
        rt.CreateObject("UpdateManager").AddComponent<UpdateManager>();
        tiles = &rt.CreateObject("Tiles");
        environments = &rt.CreateObject("Environments");
        obstacles = &rt.CreateObject("Obstacles");

        SceneObject& world = rt.CreateObject("World");
        world.AddComponent<GameSpeed>();
        world.AddComponent<MoveTiles>().TilesParent = tiles;
        world.AddComponent<MoveEnvironments>().EnvironmentsParent = environments;
        moveObstacles = &world.AddComponent<MoveObstacles>();

        SceneObject& ui = rt.CreateObject("UI");
        menu = &MenuMachine(ui);
        shipSlot = &rt.CreateObject("ShipSlot");
        slotMachine = &SlotMachine(*shipSlot);

        SceneObject& flowObject = rt.CreateObject("GameFlow");
        flow = &flowObject.AddComponent<GameFlow>();
        flow->UIAnimator = menu;
        flow->shipSlotTransform = shipSlot;
        flow->TilesParent = tiles;
        flow->EnvironmentsParent = environments;
        flow->ObstaclesParent = obstacles;
        flow->Tile = MakeTemplate("Tile", nullptr);
        flow->Environments = {MakeTemplate("Scenery", nullptr)};
        flow->CheckPoint = RowTemplate("CheckPoint", {.checkpoint = true}, {3, 1, 0.5f});
        flow->ObstaclesBase = {
            RowTemplate("Base", {.obstacle = true, .score = true}, {0.8f, 1, 0.5f})};
        flow->ObstaclesDual = {
            RowTemplate("Dual", {.obstacle = true, .score = true}, {1.8f, 1, 0.5f})};
        flow->ObstaclesEdge = {
            RowTemplate("Edge", {.obstacle = true, .score = true}, {3, 1, 0.5f})};
        flow->ObstaclesMove = {
            RowTemplate("Move", {.obstacle = true, .score = true}, {0.8f, 1, 0.5f}, true)};
        flow->ObstaclesRotate = {
            RowTemplate("Rotate", {.obstacle = true, .score = true}, {3, 0.3f, 0.5f}, false, true)};
        flow->ObstaclesMoveRotate = {RowTemplate("MoveRotate", {.obstacle = true, .score = true},
                                                 {0.8f, 0.3f, 0.5f}, true, true)};
        flow->SpeedToken = RowTemplate("SpeedToken", {.speed = true}, {0.5f, 0.5f, 0.5f});
        flow->CointToken = RowTemplate("CoinToken", {.coin = true}, {0.5f, 0.5f, 0.5f});
        flow->SlowToken = RowTemplate("SlowToken", {.slow = true}, {0.5f, 0.5f, 0.5f});
    }
    ~TrackTest() override {
        ResetAll();
        files::SetDataFolder("");
    }

    // The children of a container with the given name, in order.
    std::vector<SceneObject*> Named(const SceneObject& parent, const std::string& name) const {
        std::vector<SceneObject*> out;
        for (SceneObject* c : parent.Children())
            if (c->Name() == name && !c->IsDestroyPending())
                out.push_back(c);
        return out;
    }
    std::vector<float> Zs(const std::vector<SceneObject*>& objects) const {
        std::vector<float> out;
        for (const SceneObject* o : objects)
            out.push_back(o->Position().z);
        return out;
    }
    static bool IsRow(const SceneObject& o) {
        for (const char* n : kRowNames)
            if (o.Name() == n)
                return true;
        return false;
    }
    std::vector<SceneObject*> Rows() const {
        std::vector<SceneObject*> out;
        for (SceneObject* c : obstacles->Children())
            if (IsRow(*c) && !c->IsDestroyPending())
                out.push_back(c);
        return out;
    }

    test::TempDir dataDir;
    int cloudSyncs = 0; // save requests that asked for a cloud sync
    LogCapture log;
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    SceneObject* tiles = nullptr;
    SceneObject* environments = nullptr;
    SceneObject* obstacles = nullptr;
    SceneObject* shipSlot = nullptr;
    MoveObstacles* moveObstacles = nullptr;
    StateMachine* menu = nullptr;
    StateMachine* slotMachine = nullptr;
    GameFlow* flow = nullptr;
};

// The track plus the player: the ship in its slot with a model (hull with two material slots,
// two visual parts, two flames, a sound source and a trigger volume), the steering input with
// two on-screen buttons in the lower corners, the swipe detector and the combo.
class ShipTest : public TrackTest {
protected:
    ShipTest() {
        SceneObject& canvasObject = rt.CreateObject("Canvas");
        canvasObject.AddComponent<Canvas>();
        canvasRect = &canvasObject.AddComponent<ScreenRect>();
        button1 = &Button(canvasObject, "Button1", {40, 100});  // [40, 240] x [100, 250]
        button2 = &Button(canvasObject, "Button2", {840, 100}); // [840, 1040] x [100, 250]

        ship = &shipSlot->AddComponent<Ship>();
        SceneObject& model = rt.CreateObject("Model", shipSlot);
        model.AddComponent<BoxTrigger>(Vec3{}, Vec3{0.5f, 0.5f, 1.0f});
        sound = &model.AddComponent<SoundSource>();
        look = &model.AddComponent<ShipInterface>();
        defaultMaterial = MakeMaterial("HullWireframe");
        look->shipMeshRenderer = &Renderer(model, "Hull", {MakeMaterial("Hull"), defaultMaterial});
        look->visual1MeshRenderer = &Renderer(model, "Visual1", {MakeMaterial("V1")});
        look->visual2MeshRenderer = &Renderer(model, "Visual2", {MakeMaterial("V2")});
        look->particleSystemL = &rt.CreateObject("FlameL", &model).AddComponent<ParticleSystem>();
        look->particleSystemR = &rt.CreateObject("FlameR", &model).AddComponent<ParticleSystem>();

        ship->GameFlow = flow;
        ship->UIAnimator = menu;
        invincibleMaterial = MakeMaterial("Invincible");
        ship->InvincibleMaterial = invincibleMaterial;
        ship->CollisionParticles = MakeTemplate("Burst", [](SceneObject& root) {
            auto& burst = root.AddComponent<ParticleSystem>();
            burst.loop = false;
            burst.duration = 0.5f;
            burst.startLifetime = {0.3f, 0.5f}; // the last particle fades 1 s after the start
        });
        for (auto [field, name] :
             std::initializer_list<std::pair<AudioClipRef Ship::*, const char*>>{
                 {&Ship::soundCheckPoint, "CheckPoint"},
                 {&Ship::soundCheckPointFullShied, "CheckPointFull"},
                 {&Ship::soundCrash, "Crash"},
                 {&Ship::soundCoin, "Coin"},
                 {&Ship::soundSpeed, "Speed"},
                 {&Ship::soundSlow, "Slow"},
                 {&Ship::soundPickupSlow, "PickupSlow"},
                 {&Ship::soundDead, "Dead"},
                 {&Ship::soundCriticalHealth, "Critical"}})
            ship->*field = MakeAudioClip(name, 0.5f);

        SceneObject& inputObject = rt.CreateObject("Input");
        input = &inputObject.AddComponent<InputSystem>();
        input->ship = ship;
        input->mainCanvas = canvasRect;
        input->buttton1Rect = button1;
        input->buttton2Rect = button2;
        ship->inputSystem = input;
        swipe = &inputObject.AddComponent<Swipe>();
        swipe->ShipReference = ship;
        inputObject.AddComponent<Score>();

        flow->ship = ship;
        resumeText = &canvasObject.AddComponent<TextLabel>();
        flow->resumeCountDownText = resumeText;
    }

    ScreenRect& Button(SceneObject& canvas, const char* name, Vec2 at) {
        auto& rect = rt.CreateObject(name, &canvas).AddComponent<ScreenRect>();
        rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
        rect.anchoredPosition = at;
        rect.sizeDelta = {200, 150};
        return rect;
    }
    MeshRenderer& Renderer(SceneObject& model, const char* name, std::vector<MaterialRef> list) {
        auto& r = rt.CreateObject(name, &model).AddComponent<MeshRenderer>();
        r.materials = std::move(list);
        return r;
    }
    // The names of the ship sounds played since the last call, in order.
    std::vector<std::string> Sounds() {
        std::vector<SoundSource::OneShot> shots;
        sound->DrainOneShots(shots);
        std::vector<std::string> names;
        for (const auto& s : shots)
            names.push_back(s.clip->Name());
        return names;
    }
    // Slot 1 of the hull renderer: the blink slot.
    [[nodiscard]] const MaterialRef& HullSlot1() const {
        return look->shipMeshRenderer->materials.at(1);
    }
    // A row object of the template, registered, at world (x, y, z).
    SceneObject& Place(const TemplateRef& origin, Vec3 at) {
        SceneObject& row = rt.Instantiate(origin, obstacles, at);
        EXPECT_TRUE(MoveObstacles::Register(row));
        return row;
    }
    // Makes the ship touch the row's volume as a contact would.
    void Touch(SceneObject& row) { ship->OnCollision(*row.GetComponent<BoxTrigger>()); }

    ScreenRect* canvasRect = nullptr;
    ScreenRect* button1 = nullptr;
    ScreenRect* button2 = nullptr;
    Ship* ship = nullptr;
    ShipInterface* look = nullptr;
    SoundSource* sound = nullptr;
    InputSystem* input = nullptr;
    Swipe* swipe = nullptr;
    TextLabel* resumeText = nullptr;
    MaterialRef defaultMaterial;
    MaterialRef invincibleMaterial;
};

} // namespace dl::testing
