#pragma once
// Swaps one material slot of its object's renderer for the variant of the current graphics
// quality, while it is enabled (registered with GraphicsSettings).
#include <memory>

#include "platform/Component.h"
#include "presentation/IGraphicsUpdate.h"

namespace dl {

class Material;

class GraphicsDetailsMaterialSetter : public Component, public IGraphicsUpdate {
public:
    void GraphicsUpdate() override;

    // --- configured in the scene ---
    int materialTarget = 0; // the slot of the renderer's material list to replace
    std::shared_ptr<Material> materialHigh;
    std::shared_ptr<Material> materialMedium;
    std::shared_ptr<Material> materialLow;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
