#pragma once
// Draws the object's mesh (MeshFilter) with one material per slot (sub-mesh). Disabling the
// component hides the object without deactivating it.
#include <cstddef>
#include <vector>

#include "platform/Component.h"
#include "platform/Material.h"

namespace dl {

class MeshRenderer : public Component {
public:
    // One entry per material slot; slot 0 is the main surface.
    std::vector<MaterialRef> materials;

    // The material in a slot; nullptr for an empty or missing slot.
    [[nodiscard]] MaterialRef MaterialAt(std::size_t slot) const;
    // Puts a material into an existing slot. A slot the renderer does not have is logged and
    // left alone (the mesh has no sub-mesh to draw it on); returns whether it was set.
    bool SetMaterial(std::size_t slot, MaterialRef material);

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;
};

} // namespace dl
