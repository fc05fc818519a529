#include "app/desktop/Renderer.h"

#include <SDL_opengl.h>

#include "app/desktop/GlyphAtlas.h"
#include "app/desktop/WorldView.h"

namespace dl::desktop {

namespace {

void Draw(const Mesh& mesh) {
    const auto& v = mesh.Vertices();
    if (v.empty())
        return;
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), &v[0].r);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
}

void Draw(const std::vector<Vertex>& v, std::uint32_t first, std::uint32_t count) {
    if (count == 0)
        return;
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), &v[0].r);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

} // namespace

void Renderer::World(const DrawList& list) const {
    if (!depth_) {
        // Far to near, the faces turned away already left out: no depth test, no culling. The
        // far half is handed to the driver's threads to fill while the near half is handed
        // over.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const std::size_t half = list.Ordered().size() / 2;
        bool flushed = false;
        for (const DrawRun& run : list.Runs()) {
            if (run.blended)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            Draw(list.Ordered(), run.first, run.count);
            if (!flushed && run.first + run.count >= half) {
                glFlush();
                flushed = true;
            }
        }
        glDisable(GL_BLEND);
        return;
    }
    // The track's surface came before, in screen space, neither tested nor written.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    Draw(list.Of(Pass::Opaque));
    // The boxes: each face's cross(b - a, c - a) points out, which the mirrored view (x runs
    // right in the game's world) turns clockwise on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    Draw(list.Of(Pass::Solid));
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    Draw(list.Of(Pass::Glow));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

Renderer::~Renderer() {
    if (texture_)
        glDeleteTextures(1, &texture_);
}

void Renderer::Upload(GlyphAtlas& atlas) {
    if (!texture_) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        uploaded_ = 0;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (uploaded_ == atlas.Generation())
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The vertex colour times the atlas's luminance gives the colour (black in a glyph's drawn-in
    // shadow), its coverage how much of it shows.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, GlyphAtlas::kSize, GlyphAtlas::kSize, 0,
                 GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, atlas.Pixels().data());
    uploaded_ = atlas.Generation();
}

void Renderer::Begin(int width, int height, const Camera& camera) {
    begun_ = true;
    if (width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    glViewport(0, 0, width, height);
    // Below the horizon the clear colour is the ground: no quad is drawn under the track.
    glClearColor(palette::kGround.r, palette::kGround.g, palette::kGround.b, 1);
    if (depth_) {
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // The sky: only the band above the horizon, which the world never covers.
    const Mat4 flat = Ortho(0, w, 0, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(flat.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Then the track's surface, in screen space (ScreenStrip): rectangles, which the software
    // rasterizer fills several times faster than the same area in tilted triangles (one draw
    // of rectangles only, with the sky's), and the slivers along its edges.
    bands_.Clear();
    edges_.Clear();
    const float horizon = HorizonY(camera, w, h);
    if (horizon < h)
        bands_.Gradient(0, horizon, w, h - horizon, palette::kHaze, palette::kSky);
    ScreenStrip(camera, w, h, WorldView::Surface(), WorldView::SurfaceFog(), bands_, edges_);
    Draw(bands_);
    Draw(edges_);
    // A software driver rasterizes only what it was handed: from here its threads fill the
    // cleared picture, the sky and the track while this one builds and hands the world over,
    // and so on below.
    glFlush();
}

void Renderer::Frame(int width, int height, const Camera& camera, const WorldView& world,
                     const UiMesh& overWorld, const UiMesh& ui, GlyphAtlas& atlas, Color flashColor,
                     float flash, const UiMesh* onTop, const Inset3D* inset) {
    if (!begun_)
        Begin(width, height, camera);
    begun_ = false;
    if (width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Mat4 flat = Ortho(0, w, 0, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(camera.ViewProjection(w / h).m);
    World(world.List());

    if (inset && inset->list && inset->list->PartCount() > 0 && inset->rect.width >= 1 &&
        inset->rect.height >= 1) {
        // Its own viewport (and depth, with a depth buffer): the world behind shows through.
        const auto x = static_cast<GLint>(inset->rect.x), y = static_cast<GLint>(inset->rect.y);
        const auto iw = static_cast<GLsizei>(inset->rect.width),
                   ih = static_cast<GLsizei>(inset->rect.height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, iw, ih);
        if (depth_)
            glClear(GL_DEPTH_BUFFER_BIT);
        glViewport(x, y, iw, ih);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(inset->camera.ViewProjection(inset->rect.width / inset->rect.height).m);
        World(*inset->list);
        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
    }
    glFlush();

    // The interface, flat on top.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(flat.m);
    if (flash > 0) {
        Mesh wash;
        wash.Rect(0, 0, w, h, Color{flashColor.r, flashColor.g, flashColor.b, Clamp01(flash)});
        Draw(wash);
    }
    const UiMesh* layers[] = {&overWorld, &ui, onTop};
    batch_.Build(layers, atlas.WhiteU(), atlas.WhiteV());
    if (!batch_.Runs().empty()) {
        Upload(atlas);
        const auto& v = batch_.Vertices();
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(UiVertex), &v[0].x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(UiVertex), &v[0].u);
        glColorPointer(4, GL_FLOAT, sizeof(UiVertex), &v[0].r);
        for (const UiRun& run : batch_.Runs()) {
            // Plain fills without the atlas: the white texel changes nothing but costs a fetch.
            if (run.textured)
                glEnable(GL_TEXTURE_2D);
            else
                glDisable(GL_TEXTURE_2D);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first),
                         static_cast<GLsizei>(run.count));
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
    }
    glDisable(GL_BLEND);
}

} // namespace dl::desktop
