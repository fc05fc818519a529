#pragma once
// Gives its object's mesh filter the mesh variant of the current graphics quality, while it is
// enabled (registered with GraphicsSettings).
#include "platform/Component.h"
#include "platform/Mesh.h"
#include "presentation/IGraphicsUpdate.h"

namespace dl {

class GraphicsDetailsMeshSetter : public Component, public IGraphicsUpdate {
public:
    void GraphicsUpdate() override;

    // --- configured in the scene ---
    MeshRef meshHigh;
    MeshRef meshMedium;
    MeshRef meshLow;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
