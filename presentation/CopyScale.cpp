/*
 * Compares the two scales each frame and writes the target's only when they differ noticeably.
 */
#include "presentation/CopyScale.h"

#include "platform/SceneObject.h"

namespace dl {

CopyScale::CopyScale() {
    WantFrameUpdates();
}

void CopyScale::Update() {
    SceneObject* source = sourceTransform.Get();
    SceneObject* target = targetTransform.Get();
    if (!source || !target)
        return;
    const Vec3 d = source->localScale - target->localScale;
    // Squared lengths avoid a square root: 1e-10 here means a difference of about 1e-5.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= kTolerance)
        target->localScale = source->localScale;
}

} // namespace dl
