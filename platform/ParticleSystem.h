#pragma once
// A particle effect (thruster flames, pickup bursts) as the settings the front-end draws it
// with. Sizes are in world units, lifetimes in seconds.
#include <memory>

#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Math.h"

namespace dl {

// A value picked per particle between two bounds.
struct FloatRange {
    float min = 1;
    float max = 1;
    friend bool operator==(FloatRange a, FloatRange b) = default;
};

class ParticleSystem : public Component {
public:
    // Starts emitting when the object is enabled (a burst spawned from a template plays at
    // once).
    bool playOnAwake = true;
    bool loop = true;
    float duration = 5; // seconds of one cycle

    // Start size per axis; the flames are stretched along y.
    FloatRange startSizeX{};
    FloatRange startSizeY{};
    FloatRange startSizeZ{};
    FloatRange startLifetime{5, 5};
    FloatRange startSpeed{5, 5};
    Color startColor{};
    float emissionRate = 10; // particles per second
    // What the particle renderer draws each particle with.
    MaterialRef material;

    // Sets the same range on all three axes.
    void SetStartSize(FloatRange size) { startSizeX = startSizeY = startSizeZ = size; }

    void Play();
    void Stop();
    [[nodiscard]] bool IsPlaying() const { return playing_; }

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing_ = false;
};

} // namespace dl
