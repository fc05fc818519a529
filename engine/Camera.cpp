/*
 * Keeps the enabled cameras in one process-wide list and picks the main one from it. OnEnable
 * appends and OnDisable removes, so among several active cameras marked isMain the one enabled
 * earliest wins. Layer visibility is a 32-bit mask with one bit per layer, set by number or by
 * name.
 */
#include "platform/Camera.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

namespace {
// Enabled cameras in the order they were enabled. Refs, so a camera destroyed without its
// hooks (a runtime going away) reads as absent instead of dangling.
std::vector<Ref<Camera>>& EnabledCameras() {
    static std::vector<Ref<Camera>> cameras;
    return cameras;
}
} // namespace

Camera* Camera::Main() {
    auto& cameras = EnabledCameras();
    // Dead refs must go first: the loop below dereferences what Get returns without a null test.
    std::erase_if(cameras, [](const Ref<Camera>& c) { return !c; });
    for (const auto& ref : cameras)
        if (Camera* c = ref.Get(); c->isMain && c->IsActiveAndEnabled())
            return c;
    return nullptr;
}

void Camera::OnEnable() {
    EnabledCameras().emplace_back(this);
}

void Camera::OnDisable() {
    std::erase_if(EnabledCameras(), [this](const Ref<Camera>& c) { return !c || c.Get() == this; });
}

void Camera::SetLayerVisible(int layer, bool visible) {
    // Shifting by a negative count or by 32 and more is undefined, so the range is checked before
    // the bit is made. Layer 5 gives the bit 0x20.
    if (layer < 0 || layer > 31) {
        Log("Camera " + Owner().Name() + ": no layer " + std::to_string(layer));
        return;
    }
    const std::uint32_t bit = 1u << layer;
    cullingMask = visible ? (cullingMask | bit) : (cullingMask & ~bit);
}

bool Camera::IsLayerVisible(int layer) const {
    return layer >= 0 && layer <= 31 && (cullingMask & (1u << layer)) != 0;
}

bool Camera::SetLayerVisible(std::string_view layerName, bool visible) {
    const int layer = Owner().GetRuntime().LayerFromName(layerName);
    if (layer < 0) {
        Log("Camera " + Owner().Name() + ": unknown layer " + std::string(layerName));
        return false;
    }
    SetLayerVisible(layer, visible);
    return true;
}

std::unique_ptr<Component> Camera::Clone() const {
    auto copy = std::make_unique<Camera>();
    copy->isMain = isMain;
    copy->cullingMask = cullingMask;
    copy->SetEnabled(Enabled());
    return copy;
}

} // namespace dl
