#include "app/desktop/Renderer.h"

#include <SDL_opengl.h>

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

// The sky: dark overhead, a warm glow at the horizon line.
void Sky(int width, int height, const Camera& camera) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const auto horizon = ProjectToScreen(camera.ViewProjection(aspect), {0, 0, 1000},
                                         static_cast<float>(width), static_cast<float>(height));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float y = horizon ? Clamp(horizon->y, 0.0f, h) : h * 0.6f;
    Mesh sky;
    sky.Gradient(0, y, w, h - y, Color{0.32f, 0.14f, 0.36f, 1}, palette::kSky);
    sky.Rect(0, 0, w, y, Color{0.09f, 0.06f, 0.16f, 1});
    Draw(sky);
}

} // namespace

void Renderer::Frame(int width, int height, const Camera& camera, const Mesh& opaque,
                     const Mesh& glow, const Mesh& hud) {
    if (width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    glViewport(0, 0, width, height);
    glClearColor(palette::kSky.r, palette::kSky.g, palette::kSky.b, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // Flat passes: the sky first, behind everything.
    const Mat4 flat = Ortho(0, w, 0, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(flat.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    Sky(width, height, camera);

    // The world, with the view in the model-view matrix so the fog measures from the eye.
    const Mat4 projection = Perspective(camera.fovY, w / h, camera.zNear, camera.zFar);
    const Mat4 view = LookAt(camera.eye, camera.target);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.m);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    const GLfloat fog[4] = {0.2f, 0.1f, 0.26f, 1};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, fog);
    glFogf(GL_FOG_START, kFogStart);
    glFogf(GL_FOG_END, kFogEnd);
    glHint(GL_FOG_HINT, GL_NICEST);
    Draw(opaque);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    Draw(glow);
    glDepthMask(GL_TRUE);

    // The interface, flat on top.
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(flat.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Draw(hud);
    glDisable(GL_BLEND);
}

} // namespace dl::desktop
