// The floor under the window's frame time: a program that draws nothing, only clears (or not)
// and swaps, so what is left is the driver's cost of presenting a picture of this size. Run
// beside minimal-gl and driftlane-desktop at the same size and on the same driver.
//
//   present-floor [WIDTH HEIGHT FRAMES] [--depth 0|16|24] [--alpha]
//                 [--clear all|color|depth|none] [--half] [--quad] [--smooth] [--tilted]
//                 [--quad-depth]
//
// --depth picks the depth buffer by its visual (X hands out the deepest one otherwise), --alpha
// a 32-bit visual with destination alpha, --clear what glClear clears each frame (--half: only
// the lower half, through a scissor). --quad draws one untested full-window quad after the
// clear (the cost of touching each pixel once), --smooth shades it from one colour at the
// bottom to another at the top, --tilted leans it back under a perspective camera (still
// covering the window) and --quad-depth has it write the far depth as it goes (a depth clear
// folded into drawing the backdrop). Whether MIT-SHM is used is the X server's choice: start it
// with -extension MIT-SHM to go without.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(DRIFTLANE_HAS_X11)
#include <GL/glx.h>
#endif

namespace {

// The id of a plain double-buffered RGB visual with exactly `depth` depth bits (and 8 alpha
// bits when `alpha`), 0 when the display has none.
unsigned long PickVisual(int depth, bool alpha) {
#if defined(DRIFTLANE_HAS_X11)
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    const int wanted[] = {GLX_X_RENDERABLE,
                          True,
                          GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    unsigned long visual = 0;
    for (int i = 0; configs && i < count && !visual; ++i) {
        const auto attribute = [&](int name) {
            int value = -1;
            return glXGetFBConfigAttrib(display, configs[i], name, &value) == Success ? value : -1;
        };
        if (attribute(GLX_DEPTH_SIZE) == depth && attribute(GLX_STENCIL_SIZE) == 0 &&
            attribute(GLX_ALPHA_SIZE) == (alpha ? 8 : 0) && attribute(GLX_SAMPLES) <= 0 &&
            attribute(GLX_RED_SIZE) == 8 && attribute(GLX_GREEN_SIZE) == 8 &&
            attribute(GLX_BLUE_SIZE) == 8 && attribute(GLX_VISUAL_ID) > 0)
            visual = static_cast<unsigned long>(attribute(GLX_VISUAL_ID));
    }
    if (configs)
        XFree(configs);
    XCloseDisplay(display);
    return visual;
#else
    (void)depth;
    (void)alpha;
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int depth = 24;
    bool alpha = false, quad = false, quadDepth = false, half = false, smooth = false,
         tilted = false;
    std::string clear = "all";
    std::vector<int> numbers;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--depth" && more)
            depth = std::atoi(args[++i].c_str());
        else if (a == "--clear" && more)
            clear = args[++i];
        else if (a == "--alpha")
            alpha = true;
        else if (a == "--quad")
            quad = true;
        else if (a == "--tilted")
            quad = tilted = true;
        else if (a == "--smooth")
            quad = smooth = true;
        else if (a == "--half")
            half = true;
        else if (a == "--quad-depth")
            quad = quadDepth = true;
        else if (!a.empty() && a[0] != '-')
            numbers.push_back(std::atoi(a.c_str()));
        else {
            std::fprintf(stderr, "present-floor: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    const int width = numbers.size() > 1 ? numbers[0] : 1080;
    const int height = numbers.size() > 1 ? numbers[1] : 1920;
    const int frames = numbers.size() > 2 ? std::max(1, numbers[2]) : 600;
    if (width <= 0 || height <= 0 ||
        (clear != "all" && clear != "color" && clear != "depth" && clear != "none")) {
        std::fprintf(stderr, "present-floor: bad size or --clear (all, color, depth or none)\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 3;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool picked = false;
    if (driver && std::strcmp(driver, "x11") == 0)
        if (const unsigned long visual = PickVisual(depth, alpha)) {
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
            picked = true;
        }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha ? 8 : 0);
    SDL_Window* window = SDL_CreateWindow("present-floor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "present-floor: %s\n", SDL_GetError());
        return 3;
    }
    SDL_GL_SetSwapInterval(0);
    GLint depthBits = 0, alphaBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    const GLbitfield mask = clear == "all"     ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT
                            : clear == "color" ? GL_COLOR_BUFFER_BIT
                            : clear == "depth" ? GL_DEPTH_BUFFER_BIT
                                               : 0;
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    // A gradient from the bottom to the top, as the sky's (colour per vertex, shaded smoothly).
    const float colours[] = {0.3f, 0.14f, 0.34f, 1, 0.3f,  0.14f, 0.34f, 1, 0.05f, 0.06f, 0.13f, 1,
                             0.3f, 0.14f, 0.34f, 1, 0.05f, 0.06f, 0.13f, 1, 0.05f, 0.06f, 0.13f, 1};
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::vector<double> times;
    for (int frame = 0; frame < frames + 60; ++frame) {
        const Uint64 start = SDL_GetPerformanceCounter();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glViewport(0, 0, width, height);
        glClearColor(0.07f, 0.08f, 0.15f, 1);
        if (half) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, width, height / 2);
        }
        if (mask)
            glClear(mask);
        glDisable(GL_SCISSOR_TEST);
        if (quad) {
            if (quadDepth) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_ALWAYS);
                glDepthRange(1, 1);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            glColor4f(0.2f, 0.1f, 0.3f, 1);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            if (tilted) {
                // Leaned back under a perspective camera, as the track is, still covering the
                // whole window: its depth (and w) changes across it.
                glMatrixMode(GL_PROJECTION);
                glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100);
                glMatrixMode(GL_MODELVIEW);
                glTranslatef(0, 0, -1.5f);
                glRotatef(-40, 1, 0, 0);
                glScalef(25, 25, 1);
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(2, GL_FLOAT, 0, corners);
            if (smooth) {
                glEnableClientState(GL_COLOR_ARRAY);
                glColorPointer(4, GL_FLOAT, 0, colours);
            }
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        SDL_GL_SwapWindow(window);
        if (frame >= 60)
            times.push_back(static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min(times.size() - 1,
                                      static_cast<std::size_t>(0.99 * (times.size() - 1) + 0.5))];
    std::printf("present-floor: %zu frames at %dx%d, %d-bit depth%s, %d-bit alpha, clear %s%s%s: "
                "median %.2f ms, p99 %.2f ms\n",
                times.size(), width, height, depthBits, picked ? "" : " (driver's choice)",
                alphaBits, clear.c_str(), half ? " (lower half, scissored)" : "",
                quadDepth          ? " + quad writing depth"
                : tilted && smooth ? " + smooth tilted quad"
                : tilted           ? " + tilted quad"
                : smooth           ? " + smooth quad"
                : quad             ? " + quad"
                                   : "",
                median * 1e3, p99 * 1e3);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
