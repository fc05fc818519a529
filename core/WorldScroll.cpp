#include "core/WorldScroll.h"

#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl::detail {

void ScrollChildren(SceneObject& container, float distance) {
    Runtime& rt = container.GetRuntime();
    // Destruction is deferred to the end of the frame, so the child list does not change
    // under this walk.
    for (SceneObject* child : container.Children()) {
        if (child->IsDestroyPending())
            continue;
        Vec3 p = child->Position();
        p.z -= distance;
        child->SetPosition(p);
        if (p.z < 0)
            rt.Destroy(*child);
    }
}

} // namespace dl::detail
