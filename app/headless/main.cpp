// Driftlane without a window: the run plays in the terminal. With a terminal you steer
// (arrows or a/d), start (space), pause (p), resume (r), end the run (x), slow down (s) and
// quit (q); without one, or with --autopilot, the autopilot plays.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "app/headless/Autopilot.h"
#include "app/headless/Terminal.h"
#include "app/headless/TerminalView.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/TextLabel.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"
#include "core/ShipGlobals.h"

namespace {

struct Options {
    double seconds = -1; // -1: until quit (interactive) or 60 s (autopilot)
    bool autopilot = false;
    bool fast = false; // no pacing, no drawing: as fast as the machine goes
    unsigned long long seed = 0;
    bool seeded = false;
};

void Usage() {
    std::puts("usage: driftlane-headless [--autopilot] [--seconds N] [--seed N] [--fast]"
              " [--data-dir DIR]");
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--autopilot") {
            o.autopilot = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--seconds") {
            const char* v = value();
            if (!v)
                return false;
            o.seconds = std::strtod(v, nullptr);
        } else if (a == "--seed") {
            const char* v = value();
            if (!v)
                return false;
            o.seed = std::strtoull(v, nullptr, 10);
            o.seeded = true;
        } else if (a == "--data-dir") {
            const char* v = value();
            if (!v)
                return false;
            dl::files::SetDataFolder(v);
        } else {
            return false;
        }
    }
    return true;
}

const char* RunState() {
    using Run = dl::GameFlow::Globals;
    if (!Run::gameIsRunning)
        return "MENU";
    if (Run::dead)
        return "DEAD";
    if (Run::gameIsResuming)
        return "RESUMING";
    if (Run::gameIsPaused)
        return "PAUSED";
    return "PLAYING";
}

std::vector<std::string> Status(const dl::scene::RunScene& scene, bool interactive) {
    using Ship = dl::ShipGlobals;
    using V = dl::Variables::Globals;
    char line[160];
    std::vector<std::string> out;
    std::snprintf(line, sizeof line, " %-8s %5.2f m/s   combo %.1fX   slow-downs %d", RunState(),
                  static_cast<double>(dl::GameSpeed::Globals::smoothedSpeed),
                  static_cast<double>(dl::ScoreGlobals::combo), Ship::slowdownCount);
    out.emplace_back(line);
    std::snprintf(line, sizeof line, " hull %4.1f/%-4.1f shields %4.1f/%-4.1f",
                  static_cast<double>(Ship::health), static_cast<double>(Ship::maxHealth),
                  static_cast<double>(Ship::shields), static_cast<double>(Ship::maxShield));
    out.emplace_back(line);
    std::snprintf(line, sizeof line, " score %lld (+%lld)   coins %lld (+%lld)   best %lld",
                  static_cast<long long>(Ship::runScore), static_cast<long long>(Ship::tmpScore),
                  static_cast<long long>(Ship::runPremium),
                  static_cast<long long>(Ship::tmpPremium), static_cast<long long>(V::highscore));
    out.emplace_back(line);
    std::snprintf(
        line, sizeof line, " wallet %lld common, %lld premium   %s",
        static_cast<long long>(V::commonCurrency), static_cast<long long>(V::premiumCurrency),
        scene.flow->resumeCountDownText ? scene.flow->resumeCountDownText->Text().c_str() : "");
    out.emplace_back(line);
    if (interactive)
        out.emplace_back(
            " arrows/a d steer  space start  p pause  r resume  x end  s slow  q quit");
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        Usage();
        return 2;
    }
    dl::headless::Terminal terminal;
    const bool person = terminal.Interactive() && !options.autopilot && !options.fast;
    if (options.seconds < 0)
        options.seconds = person ? 1e9 : 60;

    dl::Runtime rt;
    if (options.seeded)
        rt.Rand().Seed(options.seed);
    else
        rt.Rand().Seed(static_cast<unsigned long long>(
            std::chrono::system_clock::now().time_since_epoch().count()));
    // Log lines go under the picture, the latest few.
    std::vector<std::string> recentLog;
    dl::SetLogSink([&](std::string_view line) {
        recentLog.emplace_back(line);
        if (recentLog.size() > 4)
            recentLog.erase(recentLog.begin());
        if (!terminal.Interactive())
            std::printf("log: %.*s\n", static_cast<int>(line.size()), line.data());
    });

    dl::scene::RunScene scene = dl::scene::BuildRunScene(rt);
    dl::HeadlessDriver driver(rt, 1.0f / 60.0f);
    dl::headless::TerminalView view;
    dl::headless::Autopilot pilot;
    float lane = 0;
    const auto frameTime = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    long frames = 0;
    bool quit = false;

    while (!quit && rt.RealTime() < options.seconds && !dl::Application::QuitRequested()) {
        const dl::headless::TrackPicture ahead = dl::headless::Picture(scene, true);
        for (dl::headless::TermKey key : terminal.ReadKeys()) {
            using K = dl::headless::TermKey;
            switch (key) {
            case K::Left:
                lane = std::max(-1.0f, lane - 1);
                break;
            case K::Right:
                lane = std::min(1.0f, lane + 1);
                break;
            case K::Start:
                scene.flow->StartGame();
                break;
            case K::Pause:
                scene.flow->PauseGame();
                break;
            case K::Resume:
                if (dl::GameFlow::Globals::dead)
                    scene.flow->PayResume();
                else
                    scene.flow->ResumeGame();
                break;
            case K::Stop:
                scene.flow->StopGame();
                break;
            case K::SlowDown:
                scene.ship->SlowDown();
                break;
            case K::Quit:
                quit = true;
                break;
            default:
                break;
            }
        }
        if (!person) {
            lane = pilot.ChooseLane(ahead, scene.ship->shipPositionX);
            pilot.Drive(scene, rt.RealTime());
        }
        driver.SetAxis("Horizontal", lane);
        driver.Step();
        ++frames;

        if (!options.fast && frames % 4 == 0 && terminal.Interactive()) {
            dl::headless::TrackPicture picture = dl::headless::Picture(scene);
            picture.shipX = scene.ship->shipPositionX;
            picture.status = Status(scene, person);
            for (const auto& l : recentLog)
                picture.status.push_back(" > " + l);
            terminal.Draw(view.Render(picture));
        }
        if (!terminal.Interactive() && !options.fast && frames % 300 == 0) {
            const auto status = Status(scene, false);
            std::printf("t=%5.1fs%s |%s\n", rt.RealTime(), status[0].c_str(), status[2].c_str());
        }
        if (!options.fast && terminal.Interactive()) {
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
    }
    dl::SetLogSink({});
    const auto summary = Status(scene, false);
    std::printf("Driftlane: %ld frames, %.1f s of play.\n", frames, rt.RealTime());
    for (const auto& line : summary)
        std::printf("%s\n", line.c_str());
    return 0;
}
