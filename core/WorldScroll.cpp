#include "core/WorldScroll.h"

#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl::detail {

ZFrame::ZFrame(const SceneObject* p) : parent(p) {
    for (const SceneObject* o = p; o; o = o->Parent()) {
        if (!(o->localEulerAngles == Vec3{}) || !(o->localScale == Vec3::One())) {
            plain = false;
            return;
        }
        offsetZ += o->localPosition.z;
        offsetX += o->localPosition.x;
    }
}

float ZFrame::WorldX(const SceneObject& child) const {
    return plain ? child.localPosition.x + offsetX : child.Position().x;
}

float ZFrame::MoveX(SceneObject& child, float dx) const {
    if (plain) {
        child.localPosition.x += dx;
        return child.localPosition.x + offsetX;
    }
    Vec3 p = child.Position();
    p.x += dx;
    child.SetPosition(p);
    return p.x;
}

float ZFrame::WorldZ(const SceneObject& child) const {
    return plain ? child.localPosition.z + offsetZ : child.Position().z;
}

float ZFrame::MoveZ(SceneObject& child, float dz) const {
    if (plain) {
        child.localPosition.z += dz;
        return child.localPosition.z + offsetZ;
    }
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
