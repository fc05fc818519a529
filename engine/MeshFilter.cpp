/*
 * Clones a mesh filter with its mesh and enabled state.
 */
#include "platform/MeshFilter.h"

namespace dl {

std::unique_ptr<Component> MeshFilter::Clone() const {
    auto copy = std::make_unique<MeshFilter>();
    copy->mesh = mesh;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
