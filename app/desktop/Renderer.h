#pragma once
// Draws a frame with OpenGL's fixed pipeline (2.1, nothing newer, so software drivers serve
// as well): the sky, the world's opaque and glowing triangles under a perspective camera with
// distance fog, then the interface flat on top.
#include "app/desktop/Geometry.h"
#include "app/desktop/View.h"

namespace dl::desktop {

class Renderer {
public:
    // Distance fog: the horizon where the spawner adds rows stays hidden in the haze.
    static constexpr float kFogStart = 26;
    static constexpr float kFogEnd = 58;

    void Frame(int width, int height, const Camera& camera, const Mesh& opaque, const Mesh& glow,
               const Mesh& hud);
};

} // namespace dl::desktop
