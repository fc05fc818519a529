#pragma once
// Triangle lists with a colour per vertex: what the renderer hands to OpenGL in one call. The
// world is built from shaded boxes and a few hand-made shapes; the interface from flat
// rectangles. Building them needs no window, so their shape can be checked in tests.
#include <cstddef>
#include <vector>

#include "platform/Math.h"

namespace dl::desktop {

struct Vertex {
    float x, y, z;
    float r, g, b, a;
};

// A box that may be turned about the world z axis (the only rotation the game's trigger
// volumes have).
struct BoxShape {
    Vec3 center{};
    Vec3 half{0.5f, 0.5f, 0.5f};
    float cosA = 1, sinA = 0;
};

// Scales the colour's red, green and blue (alpha stays).
[[nodiscard]] Color Shade(Color c, float factor);
// The blend of two colours, t in [0, 1] (alpha too).
[[nodiscard]] Color Mix(Color a, Color b, float t);

class Mesh {
public:
    void Clear() { vertices_.clear(); }
    [[nodiscard]] const std::vector<Vertex>& Vertices() const { return vertices_; }
    [[nodiscard]] bool Empty() const { return vertices_.empty(); }
    // The vertices themselves, for the lists that keep ranges of them.
    [[nodiscard]] std::vector<Vertex>& Edit() { return vertices_; }

    // One triangle lit by the fixed sun: the face's shade comes from its normal, whichever way
    // it is wound (the picture has no back faces to hide).
    void LitTriangle(Vec3 a, Vec3 b, Vec3 c, Color color);
    // A flat-coloured triangle and quad (a, b, c, d in order round the edge).
    void Triangle(Vec3 a, Vec3 b, Vec3 c, Color color);
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color);
    void LitQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color);
    // The six faces of the box, each lit by the sun and wound so that cross(b - a, c - a) of
    // its triangles points out of the box (the renderer culls the faces turned away). `faces`
    // leaves some out: bit 0 the face toward -z, then +z, -x, +x, +y, -y.
    void Box(const BoxShape& box, Color color, unsigned faces = 63);
    // A screen rectangle in pixels (z = 0), x, y the lower-left corner.
    void Rect(float x, float y, float width, float height, Color color);
    // The same with one colour along its bottom edge and another along its top.
    void Gradient(float x, float y, float width, float height, Color bottom, Color top);

    // Cuts away every part of every triangle below the height `y`, keeping each piece's
    // winding and blending the colours along the cut.
    void CutBelow(float y);

    // Moves each vertex's colour toward `fog` by its distance from `eye` (linear from `start`
    // to `end`); with `fadeAlpha` the alpha falls to 0 instead of the colour changing.
    void Fog(Vec3 eye, float start, float end, Color fog, bool fadeAlpha);

private:
    std::vector<Vertex> vertices_;
    std::vector<Vertex> scratch_; // CutBelow's output, kept for its capacity
};

// Adds to `out` what lies at or above the height `y` of the `count` / 3 triangles at `tri`
// (see Mesh::CutBelow).
void CutTrianglesBelow(const Vertex* tri, std::size_t count, float y, std::vector<Vertex>& out);
// Mesh::Fog on the vertices from `first` to `last`.
void FogVertices(Vertex* first, Vertex* last, Vec3 eye, float start, float end, Color fog,
                 bool fadeAlpha);

// How bright a face with this normal is under the sun (0.55 in its shadow to 1 facing it).
[[nodiscard]] float SunShade(Vec3 normal);

} // namespace dl::desktop
