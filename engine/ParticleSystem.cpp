/*
 * Keeps a playing flag that follows the component's enabled state, and clones the settings.
 */
#include "platform/ParticleSystem.h"

namespace dl {

void ParticleSystem::Play() {
    playing_ = true;
}

void ParticleSystem::Stop() {
    playing_ = false;
}

void ParticleSystem::OnEnable() {
    // Without playOnAwake, enabling leaves the flag as it is.
    if (playOnAwake)
        Play();
}

void ParticleSystem::OnDisable() {
    Stop();
}

std::unique_ptr<Component> ParticleSystem::Clone() const {
    // playing_ is not copied: the copy gets its own through OnEnable or Play.
    auto copy = std::make_unique<ParticleSystem>();
    copy->playOnAwake = playOnAwake;
    copy->loop = loop;
    copy->duration = duration;
    copy->startSizeX = startSizeX;
    copy->startSizeY = startSizeY;
    copy->startSizeZ = startSizeZ;
    copy->startLifetime = startLifetime;
    copy->startSpeed = startSpeed;
    copy->startColor = startColor;
    copy->emissionRate = emissionRate;
    copy->material = material;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
