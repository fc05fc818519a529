#include "core/RotatingObstacle.h"

#include <cstdint>
#include <cstring>

#include "core/UpdateManager.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"

namespace dl {

namespace {
// Each x and y angle 0 or -0, read from the bits.
bool TurnsAboutZOnly(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        std::uint64_t xy;
        std::memcpy(&xy, &o->localEulerAngles.x, sizeof xy);
        if (xy & 0x7fffffff7fffffffu)
            return false;
    }
    return true;
}
} // namespace

void RotatingObstacle::Start() {
    rotatingTransform = Owner();
    Random& rand = Owner().GetRuntime().Rand();
    // Drawn in this order (rate, then direction) so a seed replays the same track.
    const float radiansPerSecond = rand.Range(1.0f, 3.0f);
    const float sign = rand.Range(0, 2) == 0 ? 1.0f : -1.0f;
    speed = radiansPerSecond * sign * 180.0f / 3.14159265358979323846f;
    UpdateManager::RegisterSlicedUpdate(this, UpdateManager::UpdateMode::Always);
}

void RotatingObstacle::OnDestroy() {
    UpdateManager::DeregisterSlicedUpdate(this);
}

void RotatingObstacle::BatchUpdate() {
    SceneObject* target = rotatingTransform.Get();
    const float degrees = speed * UpdateManager::deltaTime;
    if (!target || degrees == 0)
        return;
    // An object turned about z only, under parents turned about z only (every rotating row of
    // the track), turns about the world z axis by adding to its own z angle: the same rotation
    // as the product below, without building it and taking it apart again.
    if (TurnsAboutZOnly(*target)) {
        target->localEulerAngles.z = WrapDegrees(target->localEulerAngles.z + degrees);
        return;
    }
    // About the world z axis, whatever the template's own rotation.
    const Quat turned = Quat::FromEuler({0, 0, degrees}) * target->Rotation();
    target->SetEulerAngles(turned.ToEuler());
}

} // namespace dl
