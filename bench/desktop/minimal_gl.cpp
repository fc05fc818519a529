// The yardstick for the window's frame time: the least an SDL + OpenGL 2.1 program can do to
// show a 3D scene, 200 lit boxes under a perspective camera, swapped without vertical sync.
// Run beside `driftlane-desktop --bench-frames N` at the same size and on the same driver.
//
//   minimal-gl [WIDTH HEIGHT FRAMES]
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds one list of coloured triangles up front, draws that same list frame after frame and
// reports the median and 99th-percentile frame time. The colours already contain the light, so no
// lighting is set up at draw time, and the camera's slow advance is what changes between frames.
// Position and colour lie interleaved as seven floats, and the array pointers in the loop depend
// on that layout.
struct Vertex {
    float x, y, z, r, g, b, a;
};

// h is half the edge. A corner's number holds its signs in bits 0, 1 and 2 for x, y and z: corner
// 5 (binary 101) is +x, -y, +z. Each face lists its corners around the rim, so two triangles
// sharing a diagonal cover it; a box adds 36 vertices.
void AddBox(std::vector<Vertex>& out, float cx, float cy, float cz, float h, float shade) {
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static const float light[6] = {0.6f, 0.7f, 0.8f, 1.0f, 0.65f, 0.9f};
    for (int f = 0; f < 6; ++f) {
        Vertex q[4];
        for (int k = 0; k < 4; ++k) {
            const int c = faces[f][k];
            q[k] = {cx + ((c & 1) ? h : -h),
                    cy + ((c & 2) ? h : -h),
                    cz + ((c & 4) ? h : -h),
                    shade * light[f],
                    0.3f * light[f],
                    0.3f * light[f],
                    1};
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            out.push_back(q[i]);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 1080;
    const int height = argc > 2 ? std::atoi(argv[2]) : 1920;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 600;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "minimal-gl: %s\n", SDL_GetError());
        return 3;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("minimal-gl", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "minimal-gl: %s\n", SDL_GetError());
        return 3;
    }
    SDL_GL_SetSwapInterval(0);
    std::vector<Vertex> boxes;
    // Three lanes at x -1, 0 and 1. Boxes in one lane are 0.9 apart and 0.7 deep, so they do not
    // touch; the last is centred at z 61.7, well inside the far plane.
    for (int i = 0; i < 200; ++i)
        AddBox(boxes, static_cast<float>(i % 3) - 1.0f, 0.0f, 2.0f + static_cast<float>(i) * 0.3f,
               0.35f, 0.5f + 0.5f * static_cast<float>(i % 7) / 7.0f);
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::vector<double> times;
    // The first 60 frames are a warm-up, drawn but not recorded.
    for (int frame = 0; frame < frames + 60; ++frame) {
        const Uint64 start = SDL_GetPerformanceCounter();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glViewport(0, 0, width, height);
        glClearColor(0.07f, 0.08f, 0.15f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double aspect = static_cast<double>(width) / height, n = 0.1, f = 200;
        // Half the height of the near plane for a 60 degree vertical view: tan(30 degrees) * 0.1
        // is about 0.058.
        const double t = std::tan(60.0 * 3.14159265 / 360.0) * n;
        glFrustum(-t * aspect, t * aspect, -t, t, n, f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(25, 1, 0, 0);
        // OpenGL applies the last call first: points are mirrored in z, moved, then tilted. In
        // frame 0 a point at z 2 goes to -2, then -6 before the tilt. The camera starts over after
        // 100 frames.
        glTranslatef(0, -2.5f, -4.0f + static_cast<float>(frame % 100) * 0.01f);
        glScalef(1, 1, -1); // +z runs into the picture, as on the game's track
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &boxes[0].x);
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), &boxes[0].r);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(boxes.size()));
        SDL_GL_SwapWindow(window);
        if (frame >= 60)
            times.push_back(static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    // Rounds to the nearest rank: 600 frames give 0.99 * 599 + 0.5 = 593.51, so index 593. At
    // least one frame is recorded, so times is not empty.
    const double p99 = times[std::min(times.size() - 1,
                                      static_cast<std::size_t>(0.99 * (times.size() - 1) + 0.5))];
    std::printf("minimal-gl: %zu frames at %dx%d: median %.2f ms, p99 %.2f ms\n", times.size(),
                width, height, median * 1e3, p99 * 1e3);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
