/*
 * Declares the window's command line on top of the shared options, checks the values and fills
 * Options. The small checkers return an empty string for a good value and the reason otherwise, as
 * CLI11 validators expect, and Check wraps them for it. Key presses are first collected as text
 * and turned into ScriptedKey entries only after a successful parse. SeriesName stands apart and
 * only builds file names.
 */
#include "app/desktop/Options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dl::desktop {

namespace {

// Empty text is tested before `end` is read, since `end` is still null then. strtol stops at the
// first character that is no digit, so "1280px" is refused, and errno has to be cleared first
// because success leaves it untouched.
std::string Pixels(const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    if (v.empty() || errno != 0 || *end != '\0' || n < 64 || n > 16384)
        return "a whole number of pixels from 64 to 16384, not \"" + v + "\"";
    return {};
}

std::string Press(const std::string& v) {
    const auto at = v.rfind('@');
    const bool keyKnown = at != std::string::npos &&
                          KeyFromName(std::string_view(v).substr(0, at)) != DeviceKey::Other;
    if (!keyKnown || !app::checks::Seconds(v.substr(at + 1)).empty())
        return "KEY@SECONDS with a key such as enter, p, r, x or left, not \"" + v + "\"";
    return {};
}

CLI::Validator Check(std::string (*check)(const std::string&), const char* type) {
    return CLI::Validator([check](std::string& v) { return check(v); }, type);
}

} // namespace

// The match is exact and case-sensitive: "Enter" gives Other, which Press reports as an unknown
// key.
DeviceKey KeyFromName(std::string_view n) {
    static constexpr std::pair<std::string_view, DeviceKey> kNames[] = {
        {"enter", DeviceKey::Enter}, {"space", DeviceKey::Space}, {"esc", DeviceKey::Escape},
        {"p", DeviceKey::P},         {"r", DeviceKey::R},         {"x", DeviceKey::X},
        {"q", DeviceKey::Q},         {"left", DeviceKey::Left},   {"right", DeviceKey::Right},
        {"up", DeviceKey::Up},       {"down", DeviceKey::Down},   {"a", DeviceKey::A},
        {"d", DeviceKey::D},         {"w", DeviceKey::W},         {"s", DeviceKey::S}};
    for (const auto& [name, key] : kNames)
        if (name == n)
            return key;
    return DeviceKey::Other;
}

app::ParseOutcome ParseOptions(int argc, const char* const* argv, Options& out,
                               std::string& message) {
    CLI::App cli{"Driftlane in a window: the keyboard, the mouse, a gamepad or touch steer; "
                 "Enter starts, P pauses, R resumes (in the dead menu: buys the resume), X ends "
                 "the run, S slows down, Escape goes back, Q quits.",
                 "driftlane-desktop"};
    app::AddCommonOptions(cli, out);
    cli.add_flag("--fullscreen", out.fullscreen, "Full screen (F11 switches)");
    cli.add_option("--width", out.width, "Window width in points")->check(Check(Pixels, "W"));
    cli.add_option("--height", out.height, "Window height in points")->check(Check(Pixels, "H"));
    cli.add_flag("--mute", out.mute, "No sound device at all");
    cli.add_flag("--fixed-step", out.fixedStep,
                 "Every frame plays 1/60 s, unpaced (repeatable pictures)");
    cli.add_flag("--depth-buffer", out.depthBuffer,
                 "Draw the world with a depth buffer (slower; for comparing pictures)");
    // Kept so that --every can require it.
    auto* shot =
        cli.add_option("--screenshot", out.screenshot,
                       "Writes the picture after --after seconds (PNG for a .png name, else BMP)")
            ->check(Check(app::checks::NotEmpty, "FILE.bmp"));
    cli.add_option("--after", out.after, "Seconds before the screenshot")
        ->check(Check(app::checks::Seconds, "SECONDS"));
    cli.add_option("--every", out.every, "A numbered series of screenshots, one every SECONDS")
        ->check(Check(app::checks::Seconds, "SECONDS"))
        ->needs(shot);
    // CLI11 writes into this vector while parsing, so it has to live until ParseCommandLine
    // returns.
    std::vector<std::string> presses;
    cli.add_option("--press", presses,
                   "Types KEY (enter, space, esc, p, r, x, q, arrows, a, d, "
                   "w, s) at SECONDS of real time")
        ->check(Check(Press, "KEY@SECONDS"));
    cli.add_flag("--hold-to-steer", out.holdToSteer,
                 "The steering keys act while held, not one lane a tap");
    cli.add_option("--bench-frames", out.benchFrames,
                   "Plays N frames under the autopilot without pacing, prints the median and "
                   "99th-percentile frame time and the game's share, and quits")
        ->check(CLI::Range(1, 1000000));
    cli.add_option("--ui-dump", out.uiDump,
                   "Writes the drawn interface as text with each screenshot")
        ->check(Check(app::checks::NotEmpty, "FILE"));
    cli.add_option("--blur", out.blurAt, "The window loses focus at SECONDS of real time")
        ->check(Check(app::checks::Seconds, "SECONDS"));
    const app::ParseOutcome outcome = app::ParseCommandLine(cli, argc, argv, message);
    // After help or an error the list is taken as empty, because the collected texts may not have
    // passed Press.
    for (const std::string& p :
         outcome == app::ParseOutcome::Run ? presses : std::vector<std::string>{}) {
        // The same split as in Press, which has already accepted the text, so the name and the
        // number both convert.
        const auto at = p.rfind('@');
        out.presses.push_back({KeyFromName(std::string_view(p).substr(0, at)),
                               std::strtod(p.c_str() + at + 1, nullptr)});
    }
    // A benchmark has nobody at the keys, so it turns the autopilot on even without --autopilot.
    if (out.benchFrames > 0)
        out.autopilot = true;
    return outcome;
}

// Picture 7 of "shot.bmp" is "shot-007.bmp". The number is padded to three digits but not cut, so
// 1000 gives "-1000". A dot before the last slash belongs to a folder: "out.d/shot" becomes
// "out.d/shot-007".
std::string SeriesName(const std::string& screenshot, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", index);
    const auto dot = screenshot.rfind('.');
    const auto slash = screenshot.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return screenshot + number;
    return screenshot.substr(0, dot) + number + screenshot.substr(dot);
}

} // namespace dl::desktop
