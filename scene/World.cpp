/*
 * Builds the main scene's objects and records those that other code needs in ctx.run. BuildWorld
 * goes from providers to users: camera and containers, movers, music, the ship with its model and
 * effects, the input that steers it, and then the GameFlow that ties them together. BuildMusic and
 * WireShipEffects prepare the sound and the ship's effects for it.
 */
#include "scene/World.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/MoveEnvironments.h"
#include "core/MoveObstacles.h"
#include "core/MoveTiles.h"
#include "platform/AudioClip.h"
#include "platform/AudioMixer.h"
#include "platform/Camera.h"
#include "platform/MixerSnapshot.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "presentation/AudioDriver.h"
#include "scene/Catalogue.h"
#include "scene/SceneContext.h"
#include "ship/InputSystem.h"
#include "ship/Score.h"
#include "ship/Ship.h"
#include "ship/ShipInterface.h"
#include "ship/Swipe.h"

namespace dl::scene {

namespace {

// Makes a looping source in the "Music" group. It does not set playOnAwake, so a loop that the
// scene itself must start needs that from the caller, as the dead loop does.
SoundSource& Loop(Runtime& rt, SceneObject& parent, const char* name) {
    auto& source = rt.CreateObject(name, &parent).AddComponent<SoundSource>();
    source.clip = MakeAudioClip(name, 16.0f);
    source.loop = true;
    source.outputGroup = "Music";
    return source;
}

AudioDriver& BuildMusic(Runtime& rt) {
    // Five loops and a mixer with mute and low-pass snapshots.
    SceneObject& audioObject = rt.CreateObject("Audio");
    // All six snapshots below are made from this one mixer. Their resting values, 0 for both
    // volumes and 22000 for the low-pass, repeat the ones given here and need to stay equal to
    // them for a return to rest to restore the starting mix.
    auto mixer = std::make_shared<AudioMixer>(
        "Mixer", std::vector<std::pair<std::string, float>>{
                     {"MusicVolume", 0}, {"SFXVolume", 0}, {"MusicLowPass", 22000}});
    // Each snapshot names a single parameter, which keeps muting music, muting effects and the
    // low-pass as separate switches; one carrying all three values would also set the other two.
    auto snapshot = [&](const char* name, const char* parameter, float value) {
        return std::make_shared<MixerSnapshot>(
            name, mixer, std::vector<std::pair<std::string, float>>{{parameter, value}});
    };
    auto& audio = audioObject.AddComponent<AudioDriver>();
    audio.ASMenuLoop = Loop(rt, audioObject, "MenuLoop");
    audio.ASGameLoop1 = Loop(rt, audioObject, "GameLoop1");
    audio.ASGameLoop2 = Loop(rt, audioObject, "GameLoop2");
    audio.ASGameLoop3 = Loop(rt, audioObject, "GameLoop3");
    auto& deadLoop = Loop(rt, audioObject, "DeadLoop");
    deadLoop.playOnAwake = true; // the scene starts it; the driver only sets its volume
    audio.ASDeadLoop = deadLoop;
    audio.musicEnabled = snapshot("MusicOn", "MusicVolume", 0);
    audio.musicDisabled = snapshot("MusicOff", "MusicVolume", -80);
    audio.SFXEnabled = snapshot("SFXOn", "SFXVolume", 0);
    audio.SFXDisabled = snapshot("SFXOff", "SFXVolume", -80);
    audio.defaultLowPass = snapshot("LowPassOff", "MusicLowPass", 22000);
    audio.activeLowPass = snapshot("LowPassOn", "MusicLowPass", 800);
    return audio;
}

void WireShipEffects(Ship& ship) {
    ship.InvincibleMaterial = MakeMaterial("Invincible", {1, 1, 0.3f, 1});
    // A burst comes with every hit the ship takes; spent ones come back from the engine's pool.
    AllowComponentReuse<ParticleSystem>();
    // Looping is off so that a burst comes to an end; one that looped would not become spent and
    // ready for reuse.
    ship.CollisionParticles = MakeReusableTemplate("Burst", [](SceneObject& root) {
        auto& burst = root.AddComponent<ParticleSystem>();
        burst.loop = false;
        burst.duration = 0.5f;
        burst.startLifetime = {0.3f, 0.5f};
    });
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
        ship.*field = MakeAudioClip(name, 0.5f);
}

} // namespace

// Besides the menu, ctx.canvasRect must be set beforehand: it is copied into the InputSystem
// during the build.
void BuildWorld(SceneContext& ctx) {
    Runtime& rt = ctx.rt;
    RunScene& s = ctx.run;

    SceneObject& camera = rt.CreateObject("MainCamera");
    camera.localPosition = {0, 2.2f, -4.5f};
    camera.localEulerAngles = {15, 0, 0};
    camera.AddComponent<Camera>();

    // These containers are shared: the tile and scenery movers get the first two below, and
    // GameFlow later gets the same three, so the run state and the movers work on the same
    // objects.
    s.tiles = &rt.CreateObject("Tiles");
    s.environments = &rt.CreateObject("Environments");
    s.obstacles = &rt.CreateObject("Obstacles");
    SceneObject& world = rt.CreateObject("World");
    world.AddComponent<GameSpeed>();
    world.AddComponent<MoveTiles>().TilesParent = s.tiles;
    world.AddComponent<MoveEnvironments>().EnvironmentsParent = s.environments;
    world.AddComponent<MoveObstacles>();

    s.audio = &BuildMusic(rt);

    // The ship in its slot, with ship 0 as its first model (the hangar shows page 0 first).
    s.shipSlot = &rt.CreateObject("ShipSlot");
    s.shipSlot->AddComponent<StateMachine>(ShipSlotGraph());
    s.ship = &s.shipSlot->AddComponent<Ship>();
    // Ships() must hold at least one entry. The model is placed at the slot's origin, and its
    // ShipInterface has to come with the template; without that component s.model would be null.
    SceneObject& model = rt.Instantiate(ShipTemplate(Ships()[0]), s.shipSlot, Vec3{});
    s.model = model.GetComponent<ShipInterface>();
    WireShipEffects(*s.ship);

    SceneObject& inputObject = rt.CreateObject("Input");
    s.input = &inputObject.AddComponent<InputSystem>();
    s.input->ship = s.ship;
    s.input->mainCanvas = ctx.canvasRect;
    inputObject.AddComponent<Swipe>().ShipReference = s.ship;
    inputObject.AddComponent<Score>();

    SceneObject& flowObject = rt.CreateObject("GameFlow");
    s.flow = &flowObject.AddComponent<GameFlow>();
    s.flow->UIAnimator = s.menu;
    s.flow->audioDriver = s.audio;
    s.flow->shipSlotTransform = s.shipSlot;
    s.flow->ship = s.ship;
    s.flow->TilesParent = s.tiles;
    s.flow->EnvironmentsParent = s.environments;
    s.flow->ObstaclesParent = s.obstacles;
    InstallTrackTemplates(*s.flow);

    // Ship and GameFlow point at each other, as do ship and input, so the ship's side is filled in
    // last, once all of them exist.
    s.ship->GameFlow = s.flow;
    s.ship->UIAnimator = s.menu;
    s.ship->inputSystem = s.input;
}

} // namespace dl::scene
