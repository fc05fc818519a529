/*
 * Gives slot-indexed access to a renderer's material list, refusing indexes past its end, and
 * clones the component with the same list and enabled flag.
 */
#include "platform/MeshRenderer.h"

#include <string>

#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace dl {

MaterialRef MeshRenderer::MaterialAt(std::size_t slot) const {
    return slot < materials.size() ? materials[slot] : nullptr;
}

bool MeshRenderer::SetMaterial(std::size_t slot, MaterialRef material) {
    // The list never grows here: with two materials, slot 2 is logged and refused.
    if (slot >= materials.size()) {
        Log("MeshRenderer " + Owner().Name() + " has no material slot " + std::to_string(slot));
        return false;
    }
    materials[slot] = std::move(material);
    return true;
}

std::unique_ptr<Component> MeshRenderer::Clone() const {
    // The materials are shared assets: the copy draws with the same ones.
    auto copy = std::make_unique<MeshRenderer>();
    copy->materials = materials;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
