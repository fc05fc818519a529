#pragma once
// The desktop game's command line: the options every game binary shares (app/common) and the
// window's own. Parsing is kept apart from the window so it can be checked without one.
#include <string>
#include <string_view>
#include <vector>

#include "app/common/CommonOptions.h"
#include "app/desktop/InputMapper.h"

namespace dl::desktop {

// A key pressed by the command line (--press KEY@SECONDS), for demos and screenshots of every
// screen. It is held for a tenth of a second.
struct ScriptedKey {
    DeviceKey key = DeviceKey::Other;
    double at = 0; // seconds of real time
};

// The shared options (data folder, seed, --seconds: quit after this much real time, < 0 until
// the player quits; --autopilot: the shared pilot steers and decides) and the window's.
struct Options : app::CommonOptions {
    int width = 1280; // window size in screen points (ignored with fullscreen)
    int height = 720;
    bool fullscreen = false;
    bool mute = false; // no sound device at all
    // The window gets a depth buffer and the world is drawn depth tested, not ordered far to
    // near: the same picture, slower on a software renderer.
    bool depthBuffer = false;
    // Every frame steps the game by 1/60 s whatever the clock says, and frames follow each other
    // as fast as they are drawn: the same seed and keys give the same frames, so pictures can
    // be compared.
    bool fixedStep = false;
    std::string screenshot; // a BMP of the picture, written once `after` seconds have passed
    double after = 3;       // seconds
    // > 0: a series, one picture every this many seconds from `after` until `seconds`, each
    // named after the screenshot with its number ("shot.bmp" -> "shot-000.bmp", ...).
    double every = 0;
    std::vector<ScriptedKey> presses;
    // > 0: plays (under the autopilot, without frame pacing) this many frames after a warm-up,
    // prints the median and 99th-percentile frame time and the game's share, and quits.
    int benchFrames = 0;
    std::string uiDump;       // the drawn interface as text, written with each screenshot
    bool holdToSteer = false; // the steering keys act while held, not one lane per tap
    double blurAt = -1;       // >= 0: the window loses focus at this real time (tests)
};

// The key a name on the command line stands for ("enter", "space", "esc", "p", "r", "x", "q",
// "left", "right", "up", "down", "a", "d", "w", "s"); Other for any other name.
[[nodiscard]] DeviceKey KeyFromName(std::string_view name);

// Fills `out` from the arguments. Error: a one-line reason naming the argument in `message`;
// Help: the usage text in `message`.
[[nodiscard]] app::ParseOutcome ParseOptions(int argc, const char* const* argv, Options& out,
                                             std::string& message);

// The name of picture `index` of a series: the number goes before the extension.
[[nodiscard]] std::string SeriesName(const std::string& screenshot, int index);

} // namespace dl::desktop
