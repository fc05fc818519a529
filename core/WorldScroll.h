#pragma once
// Shared by the tile and scenery movers: moves every child of a container toward the ship and
// destroys (at the end of the frame) the ones that end up behind it.
namespace dl {

class SceneObject;

namespace detail {
void ScrollChildren(SceneObject& container, float distance);
} // namespace detail

} // namespace dl
