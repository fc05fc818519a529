#pragma once
// The desktop game's command line. Parsing is kept apart from the window so it can be checked
// without one.
#include <cstdint>
#include <string>

namespace dl::desktop {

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
};

// Fills `out` from the arguments. On a bad or unknown argument returns false with a
// one-line reason in `error`.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv, Options& out,
                                std::string& error);

// The usage text shown for --help or a bad argument.
[[nodiscard]] const char* Usage();

} // namespace dl::desktop
