/*
 * Assembles everything a run needs in code: track movers, canvas, music, ship, input and the
 * GameFlow that ties them together. The main function creates the objects and stores pointers to
 * them in a RunScene, then connects components through those pointers, so an object must exist
 * before the line that hands it on. Row templates are described by flags and boxes and installed
 * on the GameFlow once it exists. The graph functions supply the state machines of the canvas and
 * the ship slot. Links that run in a circle, such as ship to GameFlow and back, are closed at the
 * end.
 */
#include "scene/RunScene.h"

#include <initializer_list>
#include <utility>
#include <vector>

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
#include "platform/AudioClip.h"
#include "platform/AudioMixer.h"
#include "platform/BoxTrigger.h"
#include "platform/Canvas.h"
#include "platform/MeshRenderer.h"
#include "platform/MixerSnapshot.h"
#include "platform/ParticleSystem.h"
#include "platform/ScreenRect.h"
#include "platform/SoundSource.h"
#include "platform/TextLabel.h"
#include "presentation/AudioDriver.h"
#include "core/MenuNames.h"
#include "progression/Variables.h"
#include "ship/InputSystem.h"
#include "ship/Score.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"
#include "ship/Swipe.h"

namespace dl::scene {

// Builds one kind of track row: flags say what touching it means, boxes say where it can be
// touched, and the last two arguments add movement and rotation. A row may have several boxes, and
// each becomes a trigger on the same root object.
TemplateRef RowTemplate(const std::string& name, RowFlags flags, std::vector<Box> boxes,
                        bool moving, bool rotating) {
    // Captures by value because the template keeps the builder: the name, flags and box list are
    // gone once this call returns, and references to them would dangle.
    return MakeTemplate(name, [=](SceneObject& root) {
        auto& tags = root.AddComponent<GameTags>();
        tags.Obstacle = flags.obstacle;
        tags.ContainScore = flags.score;
        tags.CheckPoint = flags.checkpoint;
        tags.SpeedToken = flags.speed;
        tags.SlowToken = flags.slow;
        tags.CoinToken = flags.coin;
        for (const Box& box : boxes)
            root.AddComponent<BoxTrigger>(box.center, box.size);
        root.AddComponent<ObstacleColliderHandler>(false);
        if (moving)
            root.AddComponent<MovingObstacle>();
        if (rotating)
            root.AddComponent<RotatingObstacle>();
        // The mesh goes on a child, apart from the tags and triggers on the root. Both material
        // names come from the row's name: "Dual" gives "BaseDual" and "RowDual", in that slot
        // order.
        SceneObject& visual = root.GetRuntime().CreateObject("Visual", &root);
        visual.AddComponent<MeshRenderer>().materials = {MakeMaterial("Base" + name),
                                                         MakeMaterial("Row" + name)};
    });
}

// Assigns every list anew instead of appending, so a second call replaces the templates. Each
// obstacle list holds one entry; a further variant of a kind goes into the same braces.
void InstallTrackTemplates(GameFlow& flow) {
    // Lanes are one unit apart and the ship's volume is 0.4 wide: a block of 0.7 leaves a gap
    // of 0.3 to the next lane, one of 1.7 shifted by half a lane closes two lanes. Rows are
    // thin (0.3) so a lane change fits between two rows at the starting speed.
    const RowFlags obstacle{.obstacle = true, .score = true};
    const Box block{{0, 0, 0}, {0.7f, 1, 0.3f}};
    // Spans -0.35 to 1.35, which is the outer edge of a block in lane 0 to the outer edge of a
    // block in lane 1, with no gap between.
    const Box pair{{0.5f, 0, 0}, {1.7f, 1, 0.3f}};              // lanes x and x + 1
    // The boxes cover -1.35 to -0.65 and 0.65 to 1.35, so the middle lane stays open with 1.3 of
    // room for a ship 0.4 wide.
    const std::vector<Box> edges{{{-1, 0, 0}, {0.7f, 1, 0.3f}}, // both outer lanes
                                 {{1, 0, 0}, {0.7f, 1, 0.3f}}};
    // Lying flat it reaches 0.75 to each side, and a ship in an outer lane covers 0.8 to 1.2, so
    // the bar misses it. A longer bar would close the outer lanes too.
    const Box bar{{0, 0, 0}, {1.5f, 0.3f, 0.3f}}; // turns about z over the middle lane
    const Box token{{0, 0, 0}, {0.5f, 0.5f, 0.3f}};
    // With no builder these templates add no components of their own.
    flow.Tile = MakeTemplate("Tile", nullptr);
    flow.Environments = {MakeTemplate("Scenery", nullptr)};
    // Three units wide, from -1.5 to 1.5, so it spans all three lanes and a ship cannot pass
    // beside it. It carries neither the obstacle nor the score flag.
    flow.CheckPoint = RowTemplate("CheckPoint", {.checkpoint = true}, {{{0, 0, 0}, {3, 1, 0.3f}}});
    flow.ObstaclesBase = {RowTemplate("Base", obstacle, {block})};
    flow.ObstaclesDual = {RowTemplate("Dual", obstacle, {pair})};
    flow.ObstaclesEdge = {RowTemplate("Edge", obstacle, edges)};
    // The trailing arguments are moving, then rotating. Both default or explicit values matter by
    // position: Move passes just the first, and Rotate has to pass false before its true.
    flow.ObstaclesMove = {RowTemplate("Move", obstacle, {block}, true)};
    flow.ObstaclesRotate = {RowTemplate("Rotate", obstacle, {bar}, false, true)};
    flow.ObstaclesMoveRotate = {
        RowTemplate("MoveRotate", obstacle, {{{0, 0, 0}, {0.7f, 0.3f, 0.3f}}}, true, true)};
    // Tokens share one box and differ by a single flag. The obstacle flag stays false, so the tags
    // alone tell a pickup from something to avoid.
    flow.SpeedToken = RowTemplate("SpeedToken", {.speed = true}, {token});
    flow.CointToken = RowTemplate("CoinToken", {.coin = true}, {token});
    flow.SlowToken = RowTemplate("SlowToken", {.slow = true}, {token});
}

std::shared_ptr<const StateMachineGraph> MenuGraph() {
    namespace N = MenuNames;
    auto graph = std::make_shared<StateMachineGraph>();
    // Every trigger a transition uses is declared here. Five of the names serve as states too;
    // Back is a trigger only.
    graph->triggers = {std::string(N::InGame),     std::string(N::PauseMenu),
                       std::string(N::ResumeGame), std::string(N::DeadMenu),
                       std::string(N::MainMenu),   std::string(N::Back)};
    // The screens are named after the triggers that open them.
    StateMachineGraph::Layer base{"Base", std::string(N::MainMenu), {}, {}};
    base.states = {std::string(N::MainMenu), std::string(N::InGame), std::string(N::PauseMenu),
                   std::string(N::ResumeGame), std::string(N::DeadMenu)};
    // Each screen is entered by its trigger from wherever the run is; the screens cross-fade.
    for (std::string_view screen :
         {N::InGame, N::PauseMenu, N::ResumeGame, N::DeadMenu, N::MainMenu})
        base.transitions.push_back({"", std::string(screen), std::string(screen), {}, 0.25f});
    // The one transition on this layer with a fixed source: Back resumes play from the pause menu
    // directly, without passing through the ResumeGame screen.
    base.transitions.push_back(
        {std::string(N::PauseMenu), std::string(N::InGame), std::string(N::Back), {}, 0.25f});
    graph->layers.push_back(std::move(base));
    StateMachineGraph::Layer currencies{"Currencies", "Idle", {}, {}};
    currencies.states = {"Idle", std::string(N::CurrenciesCheckpointState)};
    // The way out of the checkpoint state has no trigger and no condition, so the layer returns to
    // Idle by itself. The way in is not part of the graph.
    currencies.transitions.push_back(
        {std::string(N::CurrenciesCheckpointState), "Idle", "", {}, 0, 1.0f});
    graph->layers.push_back(std::move(currencies));
    return graph;
}

std::shared_ptr<const StateMachineGraph> ShipSlotGraph() {
    auto graph = std::make_shared<StateMachineGraph>();
    const std::string flyDown(MenuNames::FlyDown);
    graph->bools = {{flyDown, false}};
    StateMachineGraph::Layer layer{"Base", "Hangar", {"Hangar", "Track"}, {}};
    // Opposite tests on one boolean leave exactly one transition open in either state, so no
    // trigger has to be raised or cleared. The boolean's initial false matches the initial state,
    // Hangar, and nothing moves until it changes.
    layer.transitions.push_back({"Hangar", "Track", "", {{flyDown, true}}, 0.5f});
    layer.transitions.push_back({"Track", "Hangar", "", {{flyDown, false}}, 0.5f});
    graph->layers.push_back(std::move(layer));
    return graph;
}

namespace {

ScreenRect& CornerButton(Runtime& rt, SceneObject& canvas, const char* name, Vec2 anchor) {
    auto& rect = rt.CreateObject(name, &canvas).AddComponent<ScreenRect>();
    // Anchor and pivot are the same corner, so the offset is measured from that corner of the
    // canvas to the same corner of the button. On the left it covers x from 40 to 240, on the
    // right from -240 to -40 off the edge; both cover y from 100 to 250.
    rect.anchorMin = rect.anchorMax = rect.pivot = anchor;
    rect.anchoredPosition = {anchor.x > 0.5f ? -40.0f : 40.0f, 100};
    rect.sizeDelta = {200, 150};
    return rect;
}

MeshRenderer& Renderer(Runtime& rt, SceneObject& model, const char* name,
                       std::vector<MaterialRef> materials) {
    // Each part of the model gets its own child object. The order of the materials is the order of
    // the slots, so the hull has its wireframe in slot 1.
    auto& r = rt.CreateObject(name, &model).AddComponent<MeshRenderer>();
    r.materials = std::move(materials);
    return r;
}

// Creates the source and its clip under one name and routes it to the music group, so the
// MusicVolume and MusicLowPass parameters are the ones meant for it. It does not start playback; a
// caller that wants that sets playOnAwake.
SoundSource& Loop(Runtime& rt, SceneObject& parent, const char* name) {
    auto& source = rt.CreateObject(name, &parent).AddComponent<SoundSource>();
    source.clip = MakeAudioClip(name, 16.0f);
    source.loop = true;
    source.outputGroup = "Music";
    return source;
}

} // namespace

RunScene BuildRunScene(Runtime& rt) {
    RunScene s;
    // Has to be a named local: it lasts until the function returns, so all the wiring below
    // happens inside its scope. A temporary would end on this very line.
    Runtime::Construction building(rt);

    s.variables = &rt.CreateObject("Variables").AddComponent<Variables>();
    rt.CreateObject("UpdateManager").AddComponent<UpdateManager>();
    // These three objects are shared. The tile and environment movers get theirs below, and the
    // GameFlow gets all three at the end, so both sides must be given the same parents.
    s.tiles = &rt.CreateObject("Tiles");
    s.environments = &rt.CreateObject("Environments");
    s.obstacles = &rt.CreateObject("Obstacles");

    SceneObject& world = rt.CreateObject("World");
    world.AddComponent<GameSpeed>();
    world.AddComponent<MoveTiles>().TilesParent = s.tiles;
    world.AddComponent<MoveEnvironments>().EnvironmentsParent = s.environments;
    world.AddComponent<MoveObstacles>();

    // The interface: the canvas with the two on-screen buttons and the countdown label.
    SceneObject& canvasObject = rt.CreateObject("Canvas");
    canvasObject.AddComponent<Canvas>();
    auto& canvasRect = canvasObject.AddComponent<ScreenRect>();
    // Plain rectangles without a Button component. The InputSystem gets them together with the
    // canvas rectangle, so presses on them are its concern.
    auto& button1 = CornerButton(rt, canvasObject, "PauseButton", {0, 0});
    auto& button2 = CornerButton(rt, canvasObject, "SlowDownButton", {1, 0});
    auto& countdown = rt.CreateObject("Countdown", &canvasObject).AddComponent<TextLabel>();
    // The same machine is later handed to both the GameFlow and the ship as UIAnimator, so either
    // can change what the menu shows.
    s.menu = &canvasObject.AddComponent<StateMachine>(MenuGraph());
    s.menu->useUnscaledTime = true; // menus move while the game is frozen

    // The music: five loops and a mixer with mute and low-pass snapshots.
    SceneObject& audioObject = rt.CreateObject("Audio");
    // The starting values equal those of the MusicOn, SFXOn and LowPassOff snapshots, so the mixer
    // begins in the state those three describe.
    auto mixer = std::make_shared<AudioMixer>(
        "Mixer", std::vector<std::pair<std::string, float>>{
                     {"MusicVolume", 0}, {"SFXVolume", 0}, {"MusicLowPass", 22000}});
    // Each snapshot names a single parameter, which keeps the switches apart: muting the music
    // says nothing about the effects or the low-pass.
    auto snapshot = [&](const char* name, const char* parameter, float value) {
        return std::make_shared<MixerSnapshot>(
            name, mixer, std::vector<std::pair<std::string, float>>{{parameter, value}});
    };
    s.audio = &audioObject.AddComponent<AudioDriver>();
    s.audio->ASMenuLoop = Loop(rt, audioObject, "MenuLoop");
    s.audio->ASGameLoop1 = Loop(rt, audioObject, "GameLoop1");
    s.audio->ASGameLoop2 = Loop(rt, audioObject, "GameLoop2");
    s.audio->ASGameLoop3 = Loop(rt, audioObject, "GameLoop3");
    auto& deadLoop = Loop(rt, audioObject, "DeadLoop");
    deadLoop.playOnAwake = true; // the scene starts it; the driver only sets its volume
    s.audio->ASDeadLoop = deadLoop;
    s.audio->musicEnabled = snapshot("MusicOn", "MusicVolume", 0);
    s.audio->musicDisabled = snapshot("MusicOff", "MusicVolume", -80);
    s.audio->SFXEnabled = snapshot("SFXOn", "SFXVolume", 0);
    s.audio->SFXDisabled = snapshot("SFXOff", "SFXVolume", -80);
    s.audio->defaultLowPass = snapshot("LowPassOff", "MusicLowPass", 22000);
    s.audio->activeLowPass = snapshot("LowPassOn", "MusicLowPass", 800);

    // The ship in its slot, with its model.
    s.shipSlot = &rt.CreateObject("ShipSlot");
    // The slot object carries the flight between hangar and track and the Ship itself, while the
    // model is a child and moves with it.
    s.shipSlot->AddComponent<StateMachine>(ShipSlotGraph());
    s.ship = &s.shipSlot->AddComponent<Ship>();
    SceneObject& model = rt.CreateObject("Model", s.shipSlot);
    // Centred on the model and 0.4 wide: in lane 0 it reaches x = 0.2, and a block in lane 1
    // begins at 0.65, so 0.45 is left. Widening it eats into that margin and into the time for a
    // lane change.
    model.AddComponent<BoxTrigger>(Vec3{}, Vec3{0.4f, 0.4f, 0.6f});
    model.AddComponent<SoundSource>().outputGroup = "SFX";
    s.model = &model.AddComponent<ShipInterface>();
    s.model->shipMeshRenderer =
        &Renderer(rt, model, "Hull", {MakeMaterial("Hull"), MakeMaterial("HullWireframe")});
    s.model->visual1MeshRenderer = &Renderer(rt, model, "Visual1", {MakeMaterial("Visual1")});
    s.model->visual2MeshRenderer = &Renderer(rt, model, "Visual2", {MakeMaterial("Visual2")});
    s.model->particleSystemL = &rt.CreateObject("FlameL", &model).AddComponent<ParticleSystem>();
    s.model->particleSystemR = &rt.CreateObject("FlameR", &model).AddComponent<ParticleSystem>();
    s.ship->InvincibleMaterial = MakeMaterial("Invincible", {1, 1, 0.3f, 1});
    s.ship->CollisionParticles = MakeTemplate("Burst", [](SceneObject& root) {
        auto& burst = root.AddComponent<ParticleSystem>();
        // A crash effect plays once; a looping system would go on emitting after the crash.
        burst.loop = false;
        burst.duration = 0.5f;
        burst.startLifetime = {0.3f, 0.5f};
    });
    // Pairs each clip field of the ship with a clip name and fills them in one loop through member
    // pointers. A new sound takes one more pair, and its field has to be an AudioClipRef of Ship.
    for (auto [field, name] : std::initializer_list<std::pair<AudioClipRef Ship::*, const char*>>{
             {&Ship::soundCheckPoint, "CheckPoint"},
             {&Ship::soundCheckPointFullShied, "CheckPointFullShield"},
             {&Ship::soundCrash, "Crash"},
             {&Ship::soundCoin, "Coin"},
             {&Ship::soundSpeed, "Speed"},
             {&Ship::soundSlow, "Slow"},
             {&Ship::soundPickupSlow, "PickupSlow"},
             {&Ship::soundDead, "Dead"},
             {&Ship::soundCriticalHealth, "CriticalHealth"}})
        s.ship->*field = MakeAudioClip(name, 0.5f);

    SceneObject& inputObject = rt.CreateObject("Input");
    s.input = &inputObject.AddComponent<InputSystem>();
    // The ship and the InputSystem refer to each other. This is the first half; the ship's half
    // follows at the end of the function.
    s.input->ship = s.ship;
    s.input->mainCanvas = canvasRect;
    s.input->buttton1Rect = button1;
    s.input->buttton2Rect = button2;
    inputObject.AddComponent<Swipe>().ShipReference = s.ship;
    inputObject.AddComponent<Score>();

    SceneObject& flowObject = rt.CreateObject("GameFlow");
    // Created after everything it refers to. The menu, audio driver, countdown, ship and track
    // parents all exist by now, so each field below gets a real object.
    s.flow = &flowObject.AddComponent<GameFlow>();
    s.flow->UIAnimator = s.menu;
    s.flow->audioDriver = s.audio;
    s.flow->resumeCountDownText = countdown;
    s.flow->shipSlotTransform = s.shipSlot;
    s.flow->ship = s.ship;
    s.flow->TilesParent = s.tiles;
    s.flow->EnvironmentsParent = s.environments;
    s.flow->ObstaclesParent = s.obstacles;
    // Needs the finished component, since it writes the templates straight into its fields.
    InstallTrackTemplates(*s.flow);

    // Closes the circles that could not be set when the ship was made, because the GameFlow and
    // the InputSystem did not exist yet. The first field has the same name as its type.
    s.ship->GameFlow = s.flow;
    s.ship->UIAnimator = s.menu;
    s.ship->inputSystem = s.input;
    // The struct is returned by value and holds plain pointers to objects created through the
    // runtime, so copying it does not copy the scene.
    return s;
}

} // namespace dl::scene
