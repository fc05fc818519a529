/*
 * Opens an SDL2 window with an OpenGL 2.1 context and runs the input, pacing and screenshot calls
 * made on it. Open does the setup in a fixed order (hints, subsystems, GL attributes, window,
 * context) because SDL reads hints and attributes when it makes the thing they affect. After that
 * a frame goes Poll, drawing by the caller, an optional SaveScreenshot, then Present. Poll
 * translates SDL events and passes them to the mapper, keeping back window events and typed text
 * for its caller. SetPacing and Present share used_ and lastPresent_, while Open and
 * ToggleFullscreen share the windowed size.
 */
#include "app/desktop/Window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/DepthVisual.h"
#include "app/desktop/InputMapper.h"
#include "app/desktop/Options.h"
#include "app/desktop/Picture.h"
#include "platform/Log.h"

namespace dl::desktop {

namespace {

// The first switch wins, so a key at a steering position does not reach the second one: where a
// layout prints Z on the key at W's place, that key still gives W. Keys found in neither switch
// come out as Other.
DeviceKey KeyOf(const SDL_Keysym& k) {
    // Steering by position (W A S D sit where they sit on any layout), commands by name.
    switch (k.scancode) {
    case SDL_SCANCODE_LEFT:
        return DeviceKey::Left;
    case SDL_SCANCODE_RIGHT:
        return DeviceKey::Right;
    case SDL_SCANCODE_UP:
        return DeviceKey::Up;
    case SDL_SCANCODE_DOWN:
        return DeviceKey::Down;
    case SDL_SCANCODE_A:
        return DeviceKey::A;
    case SDL_SCANCODE_D:
        return DeviceKey::D;
    case SDL_SCANCODE_W:
        return DeviceKey::W;
    case SDL_SCANCODE_S:
        return DeviceKey::S;
    default:
        break;
    }
    switch (k.sym) {
    case SDLK_SPACE:
        return DeviceKey::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return DeviceKey::Enter;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return DeviceKey::Escape;
    case SDLK_p:
        return DeviceKey::P;
    case SDLK_r:
        return DeviceKey::R;
    case SDLK_x:
        return DeviceKey::X;
    case SDLK_q:
        return DeviceKey::Q;
    default:
        return DeviceKey::Other;
    }
}

PadButton PadOf(Uint8 b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
        return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
        return PadButton::B;
    case SDL_CONTROLLER_BUTTON_BACK:
        return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
        return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PadButton::DpadDown;
    default:
        return PadButton::Other;
    }
}

} // namespace

// Until the Window object exists, a failure has to undo the subsystems by hand. Once it exists,
// returning empty destroys it, and the destructor releases whatever had been made by then. The
// error text is copied before that, since later SDL calls may replace it.
std::unique_ptr<Window> Window::Open(const Options& options, std::string& error) {
    // Touches arrive as touches; the mouse events SDL makes from them are dropped below, and
    // the mouse makes no touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // Without a display SDL settles for a window nobody sees (and nobody can close); that is
    // only wanted when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver name may be null, and a string_view must not be built from a null pointer.
    const std::string_view name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
        error = "no display to open a window on";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        return nullptr;
    }
    // OpenGL 2.1 with the fixed pipeline: what every driver down to software rendering has.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    // The attributes count only for windows made after they are set, so these calls have to stay
    // ahead of SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No depth buffer: the world is drawn far to near. One of 16 bits when asked for.
    const int depthBits = options.depthBuffer ? 16 : 0;
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    bool shallow = false; // the visual picked here
    // Asking SDL is not enough: X hands out the deepest buffer there is.
    if (name == "x11" && !SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID))
        if (const unsigned long visual = PlainVisual(depthBits)) {
            // The hint takes the visual's id as decimal text. A hint already set from outside is
            // left alone by the test above, and an id of 0 from PlainVisual leaves the choice to
            // SDL.
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(visual).c_str());
            shallow = true;
        }

    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int width = options.width, height = options.height;
    // Kept before full screen replaces width and height: with 1280x720 in the options on a
    // 1920x1080 desktop, the window is made at 1920x1080 and the first ToggleFullscreen returns to
    // 1280x720.
    w->windowedW_ = width;
    w->windowedH_ = height;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made at the desktop's size from the start: without a window manager to grant the
        // full-screen request, the window would keep its first size under a larger picture.
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            width = desktop.w;
            height = desktop.h;
        }
    }
    // Runs at most twice. A second pass happens only when a visual was picked here and the window
    // or its context failed; shallow is then cleared, so the next pass ends the loop whatever its
    // result.
    for (;;) {
        w->window_ = SDL_CreateWindow("Driftlane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      width, height, flags);
        if (w->window_)
            w->context_ = SDL_GL_CreateContext(w->window_);
        if (w->context_ || !shallow)
            break;
        // The chosen visual would not do: whatever the display offers, then.
        if (w->window_)
            SDL_DestroyWindow(w->window_);
        w->window_ = nullptr;
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
        shallow = false;
    }
    if (!w->window_) {
        error = SDL_GetError();
        return nullptr;
    }
    if (!w->context_) {
        error = std::string("no OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w->window_, 320, 200);
    // Typing is off until a screen asks for text (SetTextEntry).
    SDL_StopTextInput();
    // The GL queries below need a current context.
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // Reports what the driver granted, which can differ from the depthBits asked for.
    GLint gotDepth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &gotDepth);
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    Log(std::string("Window: OpenGL ") + (version ? version : "of unknown version") + ", " +
        (gotDepth > 0 ? std::to_string(gotDepth) + "-bit depth buffer" : "no depth buffer"));
    // Stops at the first gamepad that opens; joysticks that SDL does not know as game controllers
    // are passed over.
    for (int i = 0; i < SDL_NumJoysticks() && !w->pad_; ++i)
        w->OpenGamepad(i);
    // Gives the first Present a real starting point to measure its frame from.
    w->lastPresent_ = SDL_GetPerformanceCounter();
    return w;
}

// Also runs for a window that Open gave up on halfway, so each handle is tested. The context goes
// before the window it was made for, and the subsystems go last because the other calls need them.
Window::~Window() {
    if (pad_)
        SDL_GameControllerClose(pad_);
    if (context_)
        SDL_GL_DeleteContext(context_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

// Takes a device index, not an instance id. One pad is held at a time: while pad_ is set, further
// ones are ignored, including an added event for the pad that is already open.
void Window::OpenGamepad(int index) {
    if (pad_ || !SDL_IsGameController(index))
        return;
    pad_ = SDL_GameControllerOpen(index);
    if (pad_)
        Log(std::string("Gamepad: ") +
            (SDL_GameControllerName(pad_) ? SDL_GameControllerName(pad_) : "unnamed"));
}

// Window sizes are in the units SDL uses for mouse positions. On a high-DPI display they can be
// smaller than the drawable size, for example 1280 against 2560 pixels.
int Window::WindowWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return w;
}
int Window::WindowHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return h;
}
// Real pixels of the GL framebuffer, the size that glReadPixels needs in SaveScreenshot.
int Window::DrawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}
int Window::DrawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

// Asks the display the window is on now, so the answer can change when the window is moved.
// Failure to find the display or its mode, and a rate SDL gives as 0 for unknown, all end as 0.
double Window::RefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

// textEntry_ starts false, matching the SDL_StopTextInput in Open, so calling this each frame with
// the same value costs nothing.
void Window::SetTextEntry(bool on) {
    if (on == textEntry_)
        return;
    textEntry_ = on;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// Empties SDL's queue. Each event fills a fresh DeviceEvent, and forward decides whether it
// reaches the mapper, in the order the events came. Those kept back either end up in the returned
// Events or are dropped.
Window::Events Window::Poll(InputMapper& mapper) {
    Events out;
    SDL_Event e;
    using K = DeviceEvent::Kind;
    while (SDL_PollEvent(&e)) {
        DeviceEvent d;
        bool forward = true;
        switch (e.type) {
        case SDL_QUIT:
            out.closeRequested = true;
            forward = false;
            break;
        case SDL_WINDOWEVENT:
            forward = false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                out.focus = true;
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                out.focus = false;
            else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                out.closeRequested = true;
            else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                d.kind = K::PointerLeave;
                forward = true;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Repeats are excluded so that holding F11 toggles once. Its release is not caught
            // here and goes on to the mapper as Other.
            if (e.key.keysym.sym == SDLK_F11 && e.type == SDL_KEYDOWN && !e.key.repeat) {
                ToggleFullscreen();
                forward = false;
                break;
            }
            if (textEntry_) {
                const SDL_Keycode sym = e.key.keysym.sym;
                // Tested apart from the range below because backspace is code 8, outside it.
                // Held-down repeats count too, so holding the key keeps erasing; the release is
                // swallowed.
                if (sym == SDLK_BACKSPACE) {
                    if (e.type == SDL_KEYDOWN)
                        ++out.erased;
                    forward = false;
                    break;
                }
                // Keys that type a character type it; Enter, Escape, the arrows and the rest
                // still move through the screen.
                if (sym >= SDLK_SPACE && sym < SDLK_DELETE) {
                    // The range is codes 32 to 126. Enter (13) and Escape (27) lie below it, and
                    // the arrows lie far above because SDL marks keys without a character with a
                    // high bit.
                    forward = false;
                    break;
                }
            }
            d.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
            d.key = KeyOf(e.key.keysym);
            d.repeat = e.key.repeat != 0;
            break;
        case SDL_TEXTINPUT:
            if (textEntry_)
                out.text += e.text.text;
            forward = false;
            break;
        case SDL_MOUSEMOTION:
            // SDL gives mouse events made from touches this special id; letting them through would
            // report one touch twice, as a finger and as a pointer.
            forward = e.motion.which != SDL_TOUCH_MOUSEID;
            d.kind = K::PointerMove;
            d.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            forward = e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT;
            d.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::PointerDown : K::PointerUp;
            d.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            d.kind = e.type == SDL_FINGERDOWN ? K::FingerDown
                     : e.type == SDL_FINGERUP ? K::FingerUp
                                              : K::FingerMove;
            d.finger = static_cast<std::int64_t>(e.tfinger.fingerId);
            // Finger positions are fractions of the window, 0 to 1, unlike the mouse positions
            // above, which are in window units.
            d.position = {e.tfinger.x, e.tfinger.y};
            break;
        case SDL_CONTROLLERDEVICEADDED:
            OpenGamepad(e.cdevice.which);
            forward = false;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Here which is an instance id, whereas the added event above carries a device index.
            // The comparison keeps the removal of some other pad from closing the one in use.
            if (pad_ &&
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
                SDL_GameControllerClose(pad_);
                pad_ = nullptr;
                d.kind = K::PadRemoved;
            } else {
                forward = false;
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick steers the mapper; the right stick and the triggers are dropped,
            // so the choice of kind below is between just two axes.
            forward = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                      e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
            d.kind = e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? K::PadAxisX : K::PadAxisY;
            // The raw range is -32768 to 32767, so full right or down gives exactly 1 while the
            // other extreme comes out a hair past -1.
            d.value = static_cast<float>(e.caxis.value) / 32767.0f;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            d.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? K::PadButtonDown : K::PadButtonUp;
            d.button = PadOf(e.cbutton.button);
            break;
        default:
            forward = false;
            break;
        }
        if (forward)
            mapper.Handle(d);
    }
    return out;
}

// Compares with asked_, not used_: after a refusal used_ holds the substitute, and comparing with
// that would retry the driver on every call with the same request.
void Window::SetPacing(Pacing pacing) {
    if (pacing.swapInterval == asked_.swapInterval && pacing.minFrame == asked_.minFrame)
        return;
    asked_ = pacing;
    used_ = pacing;
    if (SDL_GL_SetSwapInterval(pacing.swapInterval) != 0) {
        used_ = WithoutSwapControl(pacing, RefreshRate());
        // With the interval at 0 the swap should not wait as well, which leaves the pace to the
        // sleep in Present.
        SDL_GL_SetSwapInterval(0);
    }
}

// Sleeps off what is left of the frame. With minFrame at 1/60 s and 10 ms spent, 6.67 ms remain
// and the cast cuts that to 6, so the sleep asked for is rounded down to whole milliseconds.
void Window::Present() {
    SDL_GL_SwapWindow(window_);
    if (used_.minFrame > 0) {
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - lastPresent_) / freq;
        if (spent < used_.minFrame)
            SDL_Delay(static_cast<Uint32>((used_.minFrame - spent) * 1000.0));
    }
    // Taken after the sleep, so the next frame's time counts from here and does not include this
    // wait.
    lastPresent_ = SDL_GetPerformanceCounter();
}

bool Window::SaveScreenshot(const std::string& path, std::string& error) const {
    const int w = DrawableWidth(), h = DrawableHeight();
    if (w <= 0 || h <= 0) {
        error = "the window has no picture";
        return false;
    }
    // The cast comes first so that the product is computed in size_t and cannot overflow an int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    // By default GL pads each row to a multiple of 4 bytes. A picture 3 pixels wide has rows of 9
    // bytes that would be written as 12, running past the end of the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer holds the frame just drawn; its contents are undefined after a swap, so this
    // has to come before Present.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows run bottom up, a picture file's top down.
    std::vector<unsigned char> flipped(pixels.size());
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    // With h = 3, output row 0 takes GL row 2, row 1 stays row 1, and row 2 takes row 0.
    for (int y = 0; y < h; ++y)
        std::copy_n(&pixels[static_cast<std::size_t>(h - 1 - y) * row], row, &flipped[y * row]);
    return WritePicture(path, w, h, flipped, error);
}

void Window::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (full) {
        // Full screen is left first, then the remembered size is applied to the ordinary window.
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, windowedW_, windowedH_);
        return;
    }
    // Read before the resize below, since the player may have changed the size since Open; any
    // later, it would record the desktop's size as the one to return to.
    SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
    // Sized by hand as well, for desktops without a window manager (see Open).
    SDL_DisplayMode desktop{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desktop) == 0)
        SDL_SetWindowSize(window_, desktop.w, desktop.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

} // namespace dl::desktop
