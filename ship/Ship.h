#pragma once
// The player's ship: it only moves sideways (the world does the forward motion). It follows the
// target x that the input sets, banks with its sideways velocity, stretches its flames with the
// speed and spends slow-down charges; its contacts drain shields and hull, pick up tokens and
// bank the purse at checkpoints. The run values are process-wide: Ship::Globals.
#include "core/IBatchUpdate.h"
#include "core/RunShip.h"
#include "core/ShipGlobals.h"
#include "platform/AudioClip.h"
#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/Template.h"
#include "ship/Score.h"

namespace dl {

class BoxTrigger;
class GameFlow;
class GameTags;
class InputSystem;
class SceneObject;
class ShipInterface;
class SoundSource;
class StateMachine;

class Ship : public RunShip, public IBatchUpdate {
public:
    using Globals = ShipGlobals;

    // Makes `newShip` (a child carrying a ShipInterface) the current model. Position and
    // velocity carry over; the new model is placed in the next frame.
    void AttachShip(SceneObject& newShip);
    void BatchUpdate() override;
    // Spends one slow-down charge; only while Playing and with a charge held.
    void SlowDown();

    // The contact rules for a volume the ship model began to touch.
    void OnCollision(BoxTrigger& other);
    // Blinks the hull `BlinkCount` times with the material, on real time.
    Routine ColideBlinkShip(MaterialRef BlinkMaterial, int BlinkCount);
    // The burst at the ship model, left where it was made while the world scrolls on.
    void SpawnColosionParticles(const MaterialRef& otherMaterial);
    // The protection after a paid resume: flashes on real time for about `time` seconds.
    // The caller starts the routine (on an object of its choice).
    Routine ShipInvincible(float time) override;

    // --- configured in the scene ---
    Ref<dl::GameFlow> GameFlow;
    Ref<InputSystem> inputSystem;
    Ref<StateMachine> UIAnimator;
    TemplateRef CollisionParticles;
    AudioClipRef soundCheckPoint, soundCheckPointFullShied, soundCrash, soundCoin, soundSpeed,
        soundSlow, soundPickupSlow, soundDead, soundCriticalHealth;
    MaterialRef InvincibleMaterial;

    // --- state ---
    Ref<SceneObject> shipTransform;
    Ref<ShipInterface> shipInterface;
    Ref<SoundSource> soundFXSource; // the model's; every ship sound plays on it
    bool shipInvincible = false;
    float currentVelocityX = 0; // units/s
    float shipPositionX = 0;    // units, in the slot

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Hit(GameTags& tags, const MaterialRef& material);
    void Bank();
    void Play(const AudioClipRef& clip);
    // The last material of the renderer on the row's first child (its visible part).
    static MaterialRef RowMaterial(const SceneObject& row);
};

} // namespace dl
