#pragma once
// Gives its object's mesh filter the mesh variant of the current graphics quality, while it is
// enabled (registered with GraphicsSettings).
#include <memory>

#include "platform/Component.h"
#include "presentation/IGraphicsUpdate.h"

namespace dl {

class Mesh;

class GraphicsDetailsMeshSetter : public Component, public IGraphicsUpdate {
public:
    void GraphicsUpdate() override;

    // --- configured in the scene ---
    std::shared_ptr<Mesh> meshHigh;
    std::shared_ptr<Mesh> meshMedium;
    std::shared_ptr<Mesh> meshLow;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
