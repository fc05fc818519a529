#pragma once
// The desktop game's command line. Parsing is kept apart from the window so it can be checked
// without one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/InputMapper.h"

namespace dl::desktop {

// A key pressed by the command line (--press KEY@SECONDS), for demos and screenshots of every
// screen. It is held for a tenth of a second.
struct ScriptedKey {
    DeviceKey key = DeviceKey::Other;
    double at = 0; // seconds of real time
};

struct Options {
    int width = 1280; // window size in screen points (ignored with fullscreen)
    int height = 720;
    bool fullscreen = false;
    std::string dataDir; // empty: the player's own data folder
    bool seeded = false;
    std::uint64_t seed = 0;
    bool autopilot = false; // the headless runner's pilot steers and decides
    bool mute = false;      // no sound device at all
    double seconds = -1;    // quit after this much real time; < 0: until the player quits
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

// Fills `out` from the arguments. On a bad or unknown argument returns false with a
// one-line reason in `error`.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv, Options& out,
                                std::string& error);

// The name of picture `index` of a series: the number goes before the extension.
[[nodiscard]] std::string SeriesName(const std::string& screenshot, int index);

// The usage text shown for --help or a bad argument.
[[nodiscard]] const char* Usage();

} // namespace dl::desktop
