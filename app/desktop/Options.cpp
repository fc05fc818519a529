#include "app/desktop/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace dl::desktop {

namespace {

bool ToNumber(const char* text, double& out) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool ToSeed(const char* text, std::uint64_t& out) {
    // strtoull would take "-1" as the largest value; a seed is written as plain digits.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

} // namespace

const char* Usage() {
    return "usage: driftlane-desktop [--fullscreen] [--width W] [--height H] [--data-dir DIR]\n"
           "                         [--seed N] [--autopilot] [--mute] [--seconds N]\n"
           "                         [--screenshot FILE.bmp] [--after SECONDS]";
}

bool ParseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* value = nullptr;
        auto takeValue = [&]() {
            value = i + 1 < argc ? argv[++i] : nullptr;
            if (!value)
                error = std::string(a) + " needs a value";
            return value != nullptr;
        };
        auto bad = [&](const char* what) {
            error = std::string(a) + ": " + what + ", not \"" + value + "\"";
            return false;
        };
        double number = 0;
        if (a == "--fullscreen") {
            out.fullscreen = true;
        } else if (a == "--autopilot") {
            out.autopilot = true;
        } else if (a == "--mute") {
            out.mute = true;
        } else if (a == "--width" || a == "--height") {
            if (!takeValue())
                return false;
            if (!ToNumber(value, number) || number < 64 || number > 16384 ||
                number != std::floor(number))
                return bad("a whole number of pixels from 64 to 16384");
            (a == "--width" ? out.width : out.height) = static_cast<int>(number);
        } else if (a == "--data-dir") {
            if (!takeValue())
                return false;
            if (!*value)
                return bad("a folder");
            out.dataDir = value;
        } else if (a == "--seed") {
            if (!takeValue())
                return false;
            if (!ToSeed(value, out.seed))
                return bad("a whole number from 0");
            out.seeded = true;
        } else if (a == "--seconds" || a == "--after") {
            if (!takeValue())
                return false;
            if (!ToNumber(value, number) || number < 0)
                return bad("a number of seconds from 0");
            (a == "--seconds" ? out.seconds : out.after) = number;
        } else if (a == "--screenshot") {
            if (!takeValue())
                return false;
            if (!*value)
                return bad("a file name");
            out.screenshot = value;
        } else {
            error = "unknown argument \"" + std::string(a) + "\"";
            return false;
        }
    }
    return true;
}

} // namespace dl::desktop
