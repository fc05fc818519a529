#pragma once
// The component on the root of every ship model: its renderers, its thruster flames, its sound
// source and its trigger volume's contacts, which it hands to the Ship on its parent.
#include "platform/Component.h"
#include "platform/Material.h"
#include "platform/Ref.h"

namespace dl {

class BoxTrigger;
class MeshRenderer;
class ParticleSystem;
class Ship;

class ShipInterface : public Component {
public:
    // Both flames' start size along y spans [length * 0.01, length * 0.02].
    void SetParticleLength(float length);
    // Puts `material` (none: the hull's own, defaultWFMat) into slot 1 of the hull's material
    // list and gives that list to the hull and both visual parts.
    void SetMaterials(const MaterialRef& material);

    // --- configured on the model ---
    Ref<MeshRenderer> shipMeshRenderer; // the hull: at least two material slots
    Ref<MeshRenderer> visual1MeshRenderer;
    Ref<MeshRenderer> visual2MeshRenderer;
    Ref<ParticleSystem> particleSystemL; // the thruster flames
    Ref<ParticleSystem> particleSystemR;

    Ref<Ship> shipScript;     // the Ship on the parent object, found at start
    MaterialRef defaultWFMat; // the hull's slot 1 at start, restored after a blink

protected:
    void Start() override;
    void OnTriggerEnter(BoxTrigger& other) override;
};

} // namespace dl
