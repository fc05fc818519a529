#pragma once
// Moving things along the track's long axis (world z). Containers normally sit unrotated and
// unscaled, and then a move along world z is a move along the child's local z: the plain case
// skips the full transform math, which is most of the cost of a frame.
#include "platform/SceneObject.h"

namespace dl::detail {

// How world z (and x) relate to a parent's local z (and x).
struct ZFrame {
    const SceneObject* parent = nullptr;
    bool plain = true; // no rotation and unit scale up the chain: world z = local z + offsetZ
    float offsetZ = 0; //
    float offsetX = 0; // and world x = local x + offsetX
    explicit ZFrame(const SceneObject* p) : parent(p) {
        for (const SceneObject* o = p; o; o = o->Parent()) {
            if (!o->UnturnedAndUnscaled()) {
                plain = false;
                return;
            }
            offsetZ += o->localPosition.z;
            offsetX += o->localPosition.x;
        }
    }
    [[nodiscard]] float WorldZ(const SceneObject& child) const {
        return plain ? child.localPosition.z + offsetZ : WorldZSlow(child);
    }
    // Moves the child by `dz` along world z and returns its new world z.
    float MoveZ(SceneObject& child, float dz) const {
        if (!plain)
            return MoveZSlow(child, dz);
        child.localPosition.z += dz;
        return child.localPosition.z + offsetZ;
    }
    [[nodiscard]] float WorldX(const SceneObject& child) const {
        return plain ? child.localPosition.x + offsetX : WorldXSlow(child);
    }
    // Moves the child by `dx` along world x and returns its new world x.
    float MoveX(SceneObject& child, float dx) const {
        if (!plain)
            return MoveXSlow(child, dx);
        child.localPosition.x += dx;
        return child.localPosition.x + offsetX;
    }

private:
    // Through the full transform, for containers that are turned or scaled.
    static float WorldZSlow(const SceneObject& child);
    static float MoveZSlow(SceneObject& child, float dz);
    static float WorldXSlow(const SceneObject& child);
    static float MoveXSlow(SceneObject& child, float dx);
};

// Moves every child of a container toward the ship by `distance` and destroys (at the end of
// the frame) those that end up behind it.
void ScrollChildren(SceneObject& container, float distance);

} // namespace dl::detail
