#include "app/desktop/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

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

const char* Usage() {
    return "usage: driftlane-desktop [--fullscreen] [--width W] [--height H] [--data-dir DIR]\n"
           "                         [--seed N] [--autopilot] [--mute] [--seconds N]\n"
           "                         [--screenshot FILE.png|.bmp] [--after SECONDS] [--every "
           "SECONDS]\n"
           "                         [--press KEY@SECONDS]... [--hold-to-steer]\n"
           "                         [--bench-frames N] [--ui-dump FILE] [--blur SECONDS]";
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
        } else if (a == "--hold-to-steer") {
            out.holdToSteer = true;
        } else if (a == "--bench-frames") {
            if (!takeValue())
                return false;
            if (!ToNumber(value, number) || number < 1 || number > 1e6 ||
                number != std::floor(number))
                return bad("a whole number of frames from 1");
            out.benchFrames = static_cast<int>(number);
            out.autopilot = true;
        } else if (a == "--ui-dump") {
            if (!takeValue())
                return false;
            if (!*value)
                return bad("a file name");
            out.uiDump = value;
        } else if (a == "--blur") {
            if (!takeValue())
                return false;
            if (!ToNumber(value, number) || number < 0)
                return bad("a number of seconds from 0");
            out.blurAt = number;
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
        } else if (a == "--seconds" || a == "--after" || a == "--every") {
            if (!takeValue())
                return false;
            if (!ToNumber(value, number) || number < 0)
                return bad("a number of seconds from 0");
            (a == "--seconds" ? out.seconds : a == "--after" ? out.after : out.every) = number;
        } else if (a == "--press") {
            if (!takeValue())
                return false;
            const std::string_view v = value;
            const auto at = v.rfind('@');
            const DeviceKey key = KeyFromName(v.substr(0, at == std::string_view::npos ? 0 : at));
            const std::string seconds(at == std::string_view::npos ? "" : v.substr(at + 1));
            if (key == DeviceKey::Other || !ToNumber(seconds.c_str(), number) || number < 0)
                return bad("KEY@SECONDS with a key such as enter, p, r, x or left");
            out.presses.push_back({key, number});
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
    if (out.every > 0 && out.screenshot.empty()) {
        error = "--every needs --screenshot";
        return false;
    }
    return true;
}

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
