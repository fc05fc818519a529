/*
 * Asks GLX for framebuffer configurations over a short-lived X connection of its own and returns
 * the visual id of the first exact match, or 0. Built without X, the same function just returns 0.
 */
#include "app/desktop/DepthVisual.h"

#if defined(DRIFTLANE_HAS_X11)
#include <GL/glx.h>

#include <algorithm>
#endif

namespace dl::desktop {

#if defined(DRIFTLANE_HAS_X11)
unsigned long PlainVisual(int depthBits) {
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
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          GLX_DEPTH_SIZE,
                          depthBits,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    unsigned long visual = 0;
    // A configuration whose visual id comes out as 0 leaves the search running.
    for (int i = 0; configs && i < count && !visual; ++i) {
        const auto attribute = [&](int name) {
            int value = -1;
            return glXGetFBConfigAttrib(display, configs[i], name, &value) == Success ? value : -1;
        };
        // GLX treats the requested sizes as minimums, so asking for depth 0 can also bring deeper
        // buffers; the exact values are tested here. A failed query reads as -1, which fails the
        // equality tests but passes the one for samples.
        if (attribute(GLX_DEPTH_SIZE) == depthBits && attribute(GLX_STENCIL_SIZE) == 0 &&
            attribute(GLX_ALPHA_SIZE) == 0 && attribute(GLX_SAMPLES) <= 0 &&
            attribute(GLX_CONFIG_CAVEAT) == GLX_NONE && attribute(GLX_RED_SIZE) == 8 &&
            attribute(GLX_GREEN_SIZE) == 8 && attribute(GLX_BLUE_SIZE) == 8)
            visual = static_cast<unsigned long>(std::max(attribute(GLX_VISUAL_ID), 0));
    }
    if (configs)
        XFree(configs);
    XCloseDisplay(display);
    return visual;
}
#else
unsigned long PlainVisual(int) {
    return 0;
}
#endif

} // namespace dl::desktop
