/*
 * Registers for quality updates while enabled and, on each one, points the object's mesh filter at
 * the variant for the current quality.
 */
#include "presentation/GraphicsDetailsMeshSetter.h"

#include "core/VariablesGlobals.h"
#include "platform/Log.h"
#include "platform/MeshFilter.h"
#include "platform/SceneObject.h"
#include "presentation/GraphicsSettings.h"

namespace dl {

void GraphicsDetailsMeshSetter::OnEnable() {
    // Objects created after a quality change pick the current variant up themselves.
    GraphicsSettings::RegisterGraphicsUpdate(this);
    // Also catches up on changes made while this component was disabled and out of the registry.
    GraphicsUpdate();
}

void GraphicsDetailsMeshSetter::OnDisable() {
    GraphicsSettings::DeregisterGraphicsUpdate(this);
}

void GraphicsDetailsMeshSetter::GraphicsUpdate() {
    MeshFilter* filter = Owner().GetComponent<MeshFilter>();
    if (!filter) {
        Log("GraphicsDetailsMeshSetter: no mesh filter on " + Owner().Name());
        return;
    }
    const std::int32_t quality = VariablesGlobals::graphics;
    // Any quality other than 1 or 2 gets the high mesh.
    filter->mesh = quality == 1 ? meshLow : quality == 2 ? meshMedium : meshHigh;
}

} // namespace dl
