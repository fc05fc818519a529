/*
 * Keeps the component in the GraphicsSettings registry while it is enabled, so that each pass over
 * the members calls GraphicsUpdate, which reads the quality and replaces one material slot.
 */
#include "presentation/GraphicsDetailsMaterialSetter.h"

#include <string>

#include "core/VariablesGlobals.h"
#include "platform/Log.h"
#include "platform/MeshRenderer.h"
#include "platform/SceneObject.h"
#include "presentation/GraphicsSettings.h"

namespace dl {

void GraphicsDetailsMaterialSetter::OnEnable() {
    // Objects created after a quality change pick the current variant up themselves.
    GraphicsSettings::RegisterGraphicsUpdate(this);
    GraphicsUpdate();
}

void GraphicsDetailsMaterialSetter::OnDisable() {
    // The registry holds plain pointers, so an entry that outlived this component would dangle.
    GraphicsSettings::DeregisterGraphicsUpdate(this);
}

void GraphicsDetailsMaterialSetter::GraphicsUpdate() {
    MeshRenderer* renderer = Owner().GetComponent<MeshRenderer>();
    if (!renderer) {
        Log("GraphicsDetailsMaterialSetter: no mesh renderer on " + Owner().Name());
        return;
    }
    // Tested as a signed number before the cast below, which would turn -1 into a huge index. With
    // two materials, slots 0 and 1 pass.
    if (materialTarget < 0 || materialTarget >= static_cast<int>(renderer->materials.size())) {
        Log("GraphicsDetailsMaterialSetter: no material slot " + std::to_string(materialTarget) +
            " on " + Owner().Name());
        return;
    }
    const std::int32_t quality = VariablesGlobals::graphics;
    // 1 picks low and 2 medium; any other value, 0 included, picks high.
    renderer->SetMaterial(static_cast<std::size_t>(materialTarget), quality == 1   ? materialLow
                                                                    : quality == 2 ? materialMedium
                                                                                   : materialHigh);
}

} // namespace dl
