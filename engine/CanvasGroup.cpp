#include "platform/CanvasGroup.h"

#include <cmath>

#include "platform/Math.h"
#include "platform/SceneObject.h"

namespace dl {

void CanvasGroup::SetAlpha(float alpha) {
    if (!std::isnan(alpha))
        alpha_ = Clamp01(alpha);
}

namespace {
// Calls visit(group) for each enabled group that applies to `object`, nearest first; stops
// when visit returns false or at a group that ignores its parents.
template <class Visit> void ForEachGroup(const SceneObject& object, Visit visit) {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        bool stop = false;
        for (const auto& c : o->Components()) {
            const auto* g = SceneObject::As<const CanvasGroup>(*c);
            if (!g || !g->IsAlive() || !g->Enabled())
                continue;
            if (!visit(*g))
                return;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop)
            return;
    }
}
} // namespace

bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { return allowed = g.interactable; });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { return allowed = g.blocksRaycasts; });
    return allowed;
}

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        alpha *= g.Alpha();
        return true;
    });
    return alpha;
}

} // namespace dl
