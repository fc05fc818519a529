#pragma once
// The world as parts in groups, ready to be drawn without a depth buffer. Each part is one
// convex solid (or a few loose triangles) and belongs to a group (a row, a tower, the ship):
// groups are drawn from the farthest to the nearest, and the parts of a group in the order
// the eye sees them, so what is nearer is painted over what is behind it. The same vertices
// also sit in one mesh per pass, which is how a renderer with a depth buffer draws them.
#include <cstdint>
#include <vector>

#include "app/desktop/Geometry.h"

namespace dl::desktop {

// How a renderer with a depth buffer draws a part's triangles.
enum class Pass : std::uint8_t {
    Opaque, // depth tested, both sides
    Solid,  // depth tested, back faces culled
    Glow,   // blended after the rest, depth tested but not written
};
inline constexpr int kPasses = 3;

// What the triangles of a part are.
enum class Shape : std::uint8_t {
    Loose,  // triangles with no inside: drawn far to near (blended: as given)
    Convex, // a closed convex solid: only the faces turned to the eye (blended: back, then front)
    Back,   // a convex solid's faces turned away from the eye only
    Front,  // a convex solid's faces turned to the eye only
};

// Where a group goes in the frame: everything on the floor's level (flat on the track's
// surface, which the renderer draws first) before everything standing on it, whatever the
// distance.
enum class Layer : std::uint8_t { Flat, Standing };

// One run of the ordered triangles, drawn with blending or without.
struct DrawRun {
    std::uint32_t first = 0, count = 0;
    bool blended = false;
};

class DrawList {
public:
    void Clear();

    // Starts a group. `frame` gives its anchor (the distance it is sorted by) and the axes its
    // parts are compared in: parts whose boxes in those axes are apart are ordered by which
    // side of the gap the eye is on.
    void Group(const BoxShape& frame, Layer layer = Layer::Standing);
    // Starts a part of the current group, drawn in `pass` with a depth buffer. Parts whose
    // boxes overlap go by `rank` (lower first), then by distance (far first).
    Mesh& Part(Pass pass, Shape shape, int rank = 1);
    // A box (see Mesh::Box) as a convex part of its own, however many of its faces are drawn
    // and whatever the cut leaves of it.
    void Box(Pass pass, const BoxShape& box, Color color, unsigned faces = 63,
             Shape shape = Shape::Convex, int rank = 1);
    // Part `part`'s triangles once more as another part of the current group (a convex glow
    // drawn in two halves round what stands inside it). Changes nothing drawn with a depth
    // buffer.
    void Again(std::size_t part, Shape shape, int rank);
    [[nodiscard]] std::size_t LastPart() const { return parts_.size() - 1; }

    [[nodiscard]] const Mesh& Of(Pass pass) const { return meshes_[static_cast<int>(pass)]; }
    [[nodiscard]] std::size_t PartCount() const { return parts_.size(); }
    // Every vertex of the pass meshes belongs to exactly one part's range (tests).
    [[nodiscard]] bool RangesCoverMeshes() const;

    // Cuts away everything below the height `y` (see Mesh::CutBelow), part by part.
    void CutBelow(float y);
    // Distance fog (see Mesh::Fog): glowing parts fade out, the rest fade to `fog`. On the
    // pass meshes (for a depth buffer), or on what Order left to draw.
    void Fog(Vec3 eye, float start, float end, Color fog);
    void FogOrdered(Vec3 eye, float start, float end, Color fog);

    // Orders the parts for an eye at `eye` into Ordered() and Runs(); the buffers are kept, so
    // a frame allocates nothing once they have grown.
    void Order(Vec3 eye);
    [[nodiscard]] const std::vector<Vertex>& Ordered() const { return ordered_; }
    [[nodiscard]] const std::vector<DrawRun>& Runs() const { return runs_; }

private:
    struct GroupInfo {
        BoxShape frame;
        Layer layer;
        std::uint32_t firstPart = 0, parts = 0;
        float key = 0; // squared distance from the eye, this frame
    };
    struct PartInfo {
        Pass pass;
        Shape shape;
        std::int8_t rank;
        std::uint32_t first = 0, count = 0; // in the pass mesh
        bool open = false;                  // still growing
        bool copy = false;                  // part `source`'s range again
        bool boxed = false;                 // a box's: `inside` is its centre
        Vec3 inside{};
        std::uint32_t source = 0;
        // This frame: its box in the group's axes, a point inside it in the world (where its
        // faces turn from), its distance.
        Vec3 lo{}, hi{}, centre{};
        float distance = 0;
        // Where it lies in the eye's view, as the bounds of x / z and y / z of the directions
        // to its box's corners (the camera looks down +z); `everywhere` when a corner is level
        // with the eye or behind it.
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        bool everywhere = false;
    };
    void Close();
    void Measure(PartInfo& part, const BoxShape& frame) const;
    void Emit(const PartInfo& part, Vec3 eye);
    void PushRange(const Vertex* first, std::uint32_t count, bool blended);

    Mesh meshes_[kPasses];
    std::vector<GroupInfo> groups_;
    std::vector<PartInfo> parts_;
    std::vector<Vertex> ordered_;
    std::vector<DrawRun> runs_;
    std::vector<std::uint32_t> groupOrder_, partOrder_, triangles_;
    std::vector<float> triangleKeys_;
    std::vector<std::uint8_t> facing_;          // a convex part's triangles: turned to the eye
    std::vector<std::uint8_t> precede_, taken_; // a group's order: precede_[i * k + j], i before j
    std::vector<std::uint32_t> waiting_;
    std::vector<Vertex> scratch_;
};

// Adds the pieces of box `b` that lie outside box `a` (both turned alike about z, in `b`'s
// axes) to `out` as up to six boxes. A face of `b` that lies in a face of `a` stays, as a thin
// slice, so a band round a block still shows on the block's sides.
void Subtract(const BoxShape& b, const BoxShape& a, std::vector<BoxShape>& out);

} // namespace dl::desktop
