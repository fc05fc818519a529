/*
 * Connects the ship's model to the Ship on its parent object: contacts go up to Ship::OnCollision,
 * while flame length and hull materials are set from there.
 */
#include "ship/ShipInterface.h"

#include "platform/BoxTrigger.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/ParticleSystem.h"
#include "platform/SceneObject.h"
#include "ship/Ship.h"

namespace dl {

namespace {
constexpr std::size_t kBlinkSlot = 1;
} // namespace

void ShipInterface::Start() {
    if (SceneObject* parent = Owner().Parent())
        shipScript = parent->GetComponent<Ship>();
    Owner().localEulerAngles = {};
    Owner().localPosition = {};
    // Remembered before any blink, since SetMaterials puts this one back when given null.
    if (const MeshRenderer* hull = shipMeshRenderer.Get())
        defaultWFMat = hull->MaterialAt(kBlinkSlot);
}

void ShipInterface::OnTriggerEnter(BoxTrigger& other) {
    if (Ship* ship = shipScript.Get())
        ship->OnCollision(other);
}

void ShipInterface::SetParticleLength(float length) {
    // Ship passes lengths from 1 to 2, so sizes run from 0.01-0.02 up to 0.02-0.04.
    const FloatRange size{length * 0.01f, length * 0.02f};
    for (const auto& flame : {particleSystemL.Get(), particleSystemR.Get()})
        if (flame)
            flame->startSizeY = size;
}

void ShipInterface::SetMaterials(const MaterialRef& material) {
    MeshRenderer* hull = shipMeshRenderer.Get();
    if (!hull)
        return;
    if (hull->materials.size() <= kBlinkSlot) {
        Log("ShipInterface: the hull of " + Owner().Name() + " has no material slot 1 to blink");
        return;
    }
    // A copy of the whole list keeps the hull's other slots; both visuals receive the same list.
    std::vector<MaterialRef> list = hull->materials;
    list[kBlinkSlot] = material ? material : defaultWFMat;
    for (const auto& renderer : {visual1MeshRenderer.Get(), visual2MeshRenderer.Get()})
        if (renderer)
            renderer->materials = list;
    // Moved last, because the loop above still copies from it.
    hull->materials = std::move(list);
}

} // namespace dl
