#pragma once
// Fades and locks a whole branch of interface controls at once (dialogs fading in, a menu that
// must not take presses while it animates). Groups nest: a control is interactable only if
// every enabled group on its object and above it allows it, up to a group that ignores its
// parents.
#include "platform/Component.h"

namespace dl {

class CanvasGroup : public Component {
public:
    bool interactable = true;
    // False lets pointer input pass through the branch to what lies beneath.
    bool blocksRaycasts = true;
    // Stops the walk up: groups above this one have no say.
    bool ignoreParentGroups = false;

    // Clamped to [0, 1]; NaN is ignored.
    void SetAlpha(float alpha);
    [[nodiscard]] float Alpha() const { return alpha_; }

    [[nodiscard]] static bool AllowsInteraction(const SceneObject& object);
    [[nodiscard]] static bool AllowsRaycasts(const SceneObject& object);
    // The product of the alphas of the groups that apply to `object`.
    [[nodiscard]] static float EffectiveAlpha(const SceneObject& object);

private:
    float alpha_ = 1;
};

} // namespace dl
