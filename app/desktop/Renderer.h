#pragma once
// Draws a frame with OpenGL's fixed pipeline (2.1, nothing newer, so software drivers serve
// as well): the sky above the horizon and the track's surface in screen space, the world's
// opaque and glowing triangles under a perspective camera, then the interface flat on top from the
// glyph atlas (its plain fills with texturing off). Distance fog is baked into the world's vertex
// colours (WorldFog), so no fragment pays for it. The window has no depth buffer (a software
// renderer pays for one in every pixel): the world comes ordered far to near (DrawList). With one,
// the world's passes are drawn depth tested instead.
#include <cstdint>

#include "app/desktop/DrawList.h"
#include "app/desktop/Geometry.h"
#include "app/desktop/UiBatch.h"
#include "app/desktop/UiMesh.h"
#include "app/desktop/View.h"

namespace dl::desktop {

class GlyphAtlas;
class WorldView;

// A small 3D picture inside the interface (the hangar's showcase): `list` (ordered for the
// camera's eye) seen by `camera`, drawn in `rect` (screen pixels from the lower left) over the
// world, under the interface.
struct Inset3D {
    dl::Rect rect{};
    Camera camera;
    const DrawList* list = nullptr;
};

class Renderer {
public:
    // `depthBuffer`: the window has one, and the world is drawn depth tested.
    explicit Renderer(bool depthBuffer = false) : depth_(depthBuffer) {}
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts a frame seen by `camera`: the clear, the sky and the track's surface, handed to
    // the driver at once, so its threads draw them while the world and the interface are
    // still being built. Frame does it itself when it has not been called.
    void Begin(int width, int height, const Camera& camera);
    // The rest of the frame (the same size and camera as Begin's). `flash` in [0, 1] washes
    // the world toward `flashColor` (a hit); `overWorld` (the feedback words) goes between the
    // world and the interface.
    void Frame(int width, int height, const Camera& camera, const WorldView& world,
               const UiMesh& overWorld, const UiMesh& ui, GlyphAtlas& atlas, Color flashColor = {},
               float flash = 0, const UiMesh* onTop = nullptr, const Inset3D* inset = nullptr);

    // The vertices of the track's surface in the last frame (screen-space bands and edges).
    [[nodiscard]] std::size_t SurfaceVertices() const {
        return bands_.Vertices().size() + edges_.Vertices().size();
    }

private:
    void Upload(GlyphAtlas& atlas);
    void World(const DrawList& list) const;

    bool depth_ = false;
    bool begun_ = false; // Begin was called for the frame Frame finishes
    UiBatch batch_;      // the interface's layers, regrouped this frame
    Mesh bands_;         // the sky and the track's surface: screen-aligned rectangles only
    Mesh edges_;         // the rest of the track's surface (slivers along its edges)
    unsigned texture_ = 0;
    std::uint64_t uploaded_ = 0; // the atlas generation on the GPU
};

} // namespace dl::desktop
