#pragma once
// The interface's triangles regrouped for drawing: plain fills (every corner on the atlas's
// white texel) need no texture, and a software renderer pays for every texel it fetches, so they
// are drawn with texturing off. Triangles move between groups only past triangles they do not
// overlap, so the picture is the one the original order draws.
#include <span>
#include <vector>

#include "app/desktop/UiMesh.h"

namespace dl::desktop {

struct UiRun {
    std::size_t first = 0, count = 0; // vertices of UiBatch::Vertices()
    bool textured = true;
};

class UiBatch {
public:
    // Regroups `meshes`, drawn in this order, into runs. (whiteU, whiteV) is the atlas's white
    // texel.
    void Build(std::span<const UiMesh* const> meshes, float whiteU, float whiteV);

    [[nodiscard]] const std::vector<UiVertex>& Vertices() const { return vertices_; }
    // In drawing order; runs next to each other differ in `textured`.
    [[nodiscard]] const std::vector<UiRun>& Runs() const { return runs_; }

private:
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<std::vector<UiVertex>> groups_; // a run's triangles while building
    std::vector<std::vector<Box>> boxes_;       // and their bounds
    std::vector<bool> textured_;
    std::vector<UiVertex> vertices_;
    std::vector<UiRun> runs_;
};

} // namespace dl::desktop
