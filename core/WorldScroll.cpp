#include "core/WorldScroll.h"

#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl::detail {

float ZFrame::WorldXSlow(const SceneObject& child) {
    return child.Position().x;
}

float ZFrame::MoveXSlow(SceneObject& child, float dx) {
    Vec3 p = child.Position();
    p.x += dx;
    child.SetPosition(p);
    return p.x;
}

float ZFrame::WorldZSlow(const SceneObject& child) {
    return child.Position().z;
}

float ZFrame::MoveZSlow(SceneObject& child, float dz) {
    Vec3 p = child.Position();
    p.z += dz;
    child.SetPosition(p);
    return p.z;
}

void ScrollChildren(SceneObject& container, float distance) {
    Runtime& rt = container.GetRuntime();
    const ZFrame frame(&container);
    // Destruction is deferred to the end of the frame, so the child list does not change
    // under this walk.
    for (SceneObject* child : container.Children()) {
        if (child->IsDestroyPending())
            continue;
        if (frame.MoveZ(*child, -distance) < 0)
            rt.Destroy(*child);
    }
}

} // namespace dl::detail
