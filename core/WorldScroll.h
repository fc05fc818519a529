#pragma once
// Moving things along the track's long axis (world z). Containers normally sit unrotated and
// unscaled, and then a move along world z is a move along the child's local z: the plain case
// skips the full transform math, which is most of the cost of a frame.
namespace dl {

class SceneObject;

namespace detail {

// How world z relates to a parent's local z.
struct ZFrame {
    const SceneObject* parent = nullptr;
    bool plain = true; // no rotation and unit scale up the chain: world z = local z + offsetZ
    float offsetZ = 0; //
    explicit ZFrame(const SceneObject* parent);
    [[nodiscard]] float WorldZ(const SceneObject& child) const;
    // Moves the child by `dz` along world z and returns its new world z.
    float MoveZ(SceneObject& child, float dz) const;
};

// Moves every child of a container toward the ship by `distance` and destroys (at the end of
// the frame) those that end up behind it.
void ScrollChildren(SceneObject& container, float distance);

} // namespace detail
} // namespace dl
