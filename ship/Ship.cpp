#include "ship/Ship.h"

#include "core/MenuNames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/GameTags.h"
#include "core/Saturating.h"
#include "core/UpdateManager.h"
#include "core/VariablesGlobals.h"
#include "platform/BoxTrigger.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/SoundSource.h"
#include "platform/StateMachine.h"
#include "ship/InputSystem.h"
#include "ship/ShipInterface.h"

namespace dl {

namespace {
constexpr float kDeadBand = 0.015f;    // close enough to the target: no desired velocity
constexpr float kBankDeadBand = 0.75f; // sideways velocity that does not bank yet
constexpr float kRealStep = 0.2f;      // the blink and invincibility flashes, on real time

bool IsPlaying() {
    return GameFlow::CurrentRunState() == RunState::Playing;
}

bool InRun() {
    return GameFlow::CurrentRunState() != RunState::Menu;
}

// Owned by the object it removes: game time, so a burst freezes with the run.
Routine ExpireAfter(Ref<SceneObject> object, float seconds) {
    co_await WaitSeconds{seconds};
    if (SceneObject* o = object.Get())
        o->GetRuntime().Destroy(*o);
}

// Truncates toward zero; values beyond the 64-bit range (or undefined ones) cannot be stored
// and are held at the range's ends (0 for NaN).
std::int64_t TruncateToInt64(double v) {
    constexpr double kLimit = 9.2233720368547758e18;
    if (std::isnan(v))
        return 0;
    if (v >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}
} // namespace

void Ship::Start() {
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
    if (SceneObject* model = Owner().Child(0))
        AttachShip(*model);
    Globals::health = Globals::maxHealth;
    Globals::shields = Globals::maxShield;
}

void Ship::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void Ship::AttachShip(SceneObject& newShip) {
    shipTransform = newShip;
    shipInterface = newShip.GetComponent<ShipInterface>();
    soundFXSource = newShip.GetComponent<SoundSource>();
}

void Ship::BatchUpdate() {
    const float dt = UpdateManager::deltaTime;
    if (InputSystem* input = inputSystem.Get())
        input->InputUpdate();

    // Toward the target: fast when far, creeping in over the last part, still inside the band.
    const float e = shipPositionX - Globals::shipMoveTarget;
    float desired = 0.0f; // inside the band (the speed toward the target is not needed there)
    if (e > kDeadBand || e < -kDeadBand) {
        const float a =
            std::min(std::pow(5.0f * std::fabs(e), 1.6f) + 0.8f, std::max(Globals::maxSpeed, 0.0f));
        desired = e > kDeadBand ? -a : a;
    }
    // The velocity closes dt * velocitySmoothing of its gap per frame (a third at 60 frames per
    // second). Held at the whole gap, so a long frame (below 20 per second, a hitch) cannot
    // overshoot and set the ship swinging.
    currentVelocityX +=
        (desired - currentVelocityX) * std::min(dt * Globals::velocitySmoothing, 1.0f);
    shipPositionX += currentVelocityX * dt;

    SceneObject* model = shipTransform.Get();
    if (!model)
        return;
    model->localPosition = {shipPositionX, 0.0f, 0.0f};

    // Banking: the same sideways velocity banks less at a higher run speed.
    const float v = currentVelocityX;
    const float c = v > 0   ? std::max(v - kBankDeadBand, 0.0f)
                    : v < 0 ? std::min(v + kBankDeadBand, 0.0f)
                            : 0.0f;
    const float s = GameSpeed::Globals::smoothedSpeed;
    float yaw = 0, roll = 0;
    if (s > 0 && c != 0) {
        yaw = Clamp(c * 100.0f / s, -50.0f, 50.0f);
        roll = -Clamp(c * 50.0f / s, -25.0f, 25.0f);
    }
    model->localEulerAngles = {0.0f, yaw, roll};

    if (ShipInterface* look = shipInterface.Get())
        look->SetParticleLength(1.0f + Clamp01((s - GameSpeed::Globals::baseSpeed) / 3.6f));
}

void Ship::SlowDown() {
    if (!IsPlaying() || Globals::slowdownCount < 1)
        return;
    Globals::slowdownCount -= 1;
    GameSpeed::Globals::speed =
        std::max(GameSpeed::Globals::speed - 2.0f, GameSpeed::Globals::baseSpeed);
    Play(soundSlow);
}

void Ship::OnCollision(BoxTrigger& other) {
    // The same volume never counts twice; a row with several volumes counts once per volume.
    other.SetEnabled(false);
    SceneObject& row = other.Owner();
    auto* tags = row.GetComponent<GameTags>();
    if (!tags)
        return;
    const auto material = RowMaterial(row);

    if (tags->Obstacle && !shipInvincible) {
        Hit(*tags, material);
        return;
    }
    if (tags->SpeedToken) {
        GameSpeed::Globals::speed += 1.5f;
        tags->DestroyObstacle = true;
        SpawnColosionParticles(material);
        Play(soundSpeed);
        Globals::shields = std::min(Globals::shields + 50.0f, Globals::maxShield);
    } else if (tags->CoinToken) {
        Globals::tmpPremium += 1;
        Globals::tmpScore +=
            TruncateToInt64(std::sqrt(std::max(0.0f, Score::Globals::combo)) * 10.0f);
        tags->DestroyObstacle = true;
        SpawnColosionParticles(material);
        Play(soundCoin);
    } else if (tags->SlowToken) {
        Globals::slowdownCount += 1;
        tags->DestroyObstacle = true;
        SpawnColosionParticles(material);
        Play(soundPickupSlow);
    } else if (tags->CheckPoint) {
        Bank();
        const bool full = Globals::shields == Globals::maxShield;
        if (!full)
            Globals::shields = std::min(Globals::shields + Globals::regen, Globals::maxShield);
        Play(full ? soundCheckPointFullShied : soundCheckPoint);
        StartRoutine(ColideBlinkShip(material, 2));
        if (StateMachine* animator = UIAnimator.Get())
            animator->Play(MenuNames::CurrenciesCheckpointState, MenuNames::CurrenciesLayer);
    }
    // Anything else (an obstacle met while invincible) does nothing more and keeps its score.
}

void Ship::Bank() {
    // Saturating: a wallet or a score near the 64-bit top stays there instead of wrapping.
    VariablesGlobals::premiumCurrency =
        SaturatingAdd(VariablesGlobals::premiumCurrency, Globals::tmpPremium);
    Globals::runPremium = SaturatingAdd(Globals::runPremium, Globals::tmpPremium);
    Globals::tmpPremium = 0;
    VariablesGlobals::commonCurrency =
        SaturatingAdd(VariablesGlobals::commonCurrency, Globals::tmpScore);
    Globals::runScore = SaturatingAdd(Globals::runScore, Globals::tmpScore);
    Globals::tmpScore = 0;
    VariablesGlobals::highscore = std::max(VariablesGlobals::highscore, Globals::runScore);
    // Banked score per second of play since the run started (the frozen time does not count).
    const float played =
        static_cast<float>(Owner().GetRuntime().GameTime()) - GameFlow::Globals::startTime;
    if (played > 0) {
        const float perSecond = static_cast<float>(Globals::runScore) / played;
        VariablesGlobals::performance =
            std::max(VariablesGlobals::performance, TruncateToInt64(perSecond));
    }
}

void Ship::Hit(GameTags& tags, const MaterialRef& material) {
    tags.ContainScore = false;
    SpawnColosionParticles(material);
    StartRoutine(ColideBlinkShip(material, 3));
    Score::Globals::combo = std::floor(Score::Globals::combo * 0.9f);
    Play(soundCrash);

    Globals::shields -= Globals::ObstDamage;
    if (Globals::shields < 0) {
        Globals::health += Globals::shields; // the remainder is negative
        Globals::shields = 0;
        if (Globals::health <= 0) {
            Globals::health = 0;
            if (dl::GameFlow* flow = GameFlow.Get())
                flow->Dead();
            Play(soundDead);
        } else {
            GameSpeed::Globals::speed =
                std::max(GameSpeed::Globals::speed - 1.0f, GameSpeed::Globals::baseSpeed);
        }
    }
    // One more hit would end the run.
    if (Globals::health > 0 && Globals::health + Globals::shields <= Globals::ObstDamage)
        Play(soundCriticalHealth);
}

Routine Ship::ColideBlinkShip(MaterialRef BlinkMaterial, int BlinkCount) {
    const Ref<Ship> self(this);
    for (int i = 0; i < BlinkCount && InRun(); ++i) {
        // A repetition that has begun always restores the hull's own material.
        if (ShipInterface* look = self ? self->shipInterface.Get() : nullptr)
            look->SetMaterials(BlinkMaterial);
        co_await WaitRealSeconds{kRealStep};
        if (ShipInterface* look = self ? self->shipInterface.Get() : nullptr)
            look->SetMaterials(nullptr);
        co_await WaitRealSeconds{kRealStep};
        if (!self)
            co_return;
    }
}

Routine Ship::ShipInvincible(float time) {
    const Ref<Ship> self(this);
    shipInvincible = true;
    float t = 0;
    while (self && t < time && self->shipInvincible && InRun()) {
        if (ShipInterface* look = self->shipInterface.Get())
            look->SetMaterials(InvincibleMaterial);
        co_await WaitRealSeconds{kRealStep};
        if (!self)
            co_return;
        if (ShipInterface* look = self->shipInterface.Get())
            look->SetMaterials(nullptr);
        co_await WaitRealSeconds{kRealStep};
        t += 2 * kRealStep;
    }
    if (self)
        self->shipInvincible = false;
}

} // namespace dl

namespace dl {

void Ship::Play(const AudioClipRef& clip) {
    if (SoundSource* source = soundFXSource.Get(); source && clip)
        source->PlayOneShot(clip, 1.0f);
}

MaterialRef Ship::RowMaterial(const SceneObject& row) {
    const SceneObject* visible = row.Child(0);
    const auto* renderer = visible ? visible->GetComponent<MeshRenderer>() : nullptr;
    if (!renderer || renderer->materials.empty())
        return nullptr;
    return renderer->materials.back();
}

void Ship::SpawnColosionParticles(const MaterialRef& otherMaterial) {
    const SceneObject* model = shipTransform.Get();
    if (!model || !CollisionParticles)
        return;
    // At the top of the scene: the burst stays where it was made while the world scrolls on.
    SceneObject& burst =
        Owner().GetRuntime().Instantiate(CollisionParticles, nullptr, model->Position());
    burst.SetEulerAngles(model->EulerAngles());
    float lifetime = 0;
    if (auto* particles = burst.GetComponentInChildren<ParticleSystem>()) {
        particles->material = otherMaterial;
        lifetime = particles->duration + particles->startLifetime.max;
    }
    // Gone once its last particle has faded, so a long run does not pile up spent bursts.
    burst.StartRoutine(ExpireAfter(Ref<SceneObject>(burst), lifetime));
}

} // namespace dl
