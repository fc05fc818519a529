#pragma once
// Which mesh an object's MeshRenderer draws.
#include "platform/Component.h"
#include "platform/Mesh.h"

namespace dl {

class MeshFilter : public Component {
public:
    MeshRef mesh;

    [[nodiscard]] std::unique_ptr<Component> Clone() const override;
};

} // namespace dl
