#pragma once
// Swaps one material slot of its object's renderer for the variant of the current graphics
// quality, while it is enabled (registered with GraphicsSettings).
#include "platform/Component.h"
#include "platform/Material.h"
#include "presentation/IGraphicsUpdate.h"

namespace dl {

class GraphicsDetailsMaterialSetter : public Component, public IGraphicsUpdate {
public:
    void GraphicsUpdate() override;

    // --- configured in the scene ---
    int materialTarget = 0; // the slot of the renderer's material list to replace
    MaterialRef materialHigh;
    MaterialRef materialMedium;
    MaterialRef materialLow;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace dl
