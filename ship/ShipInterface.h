#pragma once
// The component on the root of every ship model: its renderers, its thruster flames, its sound
// source and its trigger volume's contacts, which it hands to the Ship on its parent.
#include <memory>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace dl {

class BoxTrigger;
class Material;
class Ship;

class ShipInterface : public Component {
public:
    // Both flames' start size along y spans [length * 0.01, length * 0.02].
    void SetParticleLength(float length);
    // Puts `material` (none: the hull's own, defaultWFMat) into slot 1 of the hull's material
    // list and gives that list to the hull and both visual parts.
    void SetMaterials(const std::shared_ptr<const Material>& material);

    Ref<Ship> shipScript; // the Ship on the parent object, found at start
    std::shared_ptr<const Material> defaultWFMat;

protected:
    void Start() override;
    void OnTriggerEnter(BoxTrigger& other) override;
};

} // namespace dl
