// Driftlane without a window: the run plays in the terminal. With a terminal you steer
// (arrows or a/d), start (space), pause (p), resume (r), end the run (x), slow down (s), go back
// (Escape) and quit (q); without one, or with --autopilot, the autopilot plays. However the
// game ends (q, --seconds, Ctrl-C, SIGTERM, closing the terminal) it saves first.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "app/common/Actions.h"
#include "app/common/Autopilot.h"
#include "app/common/CommonOptions.h"
#include "app/common/ExitSignals.h"
#include "app/common/GameServices.h"
#include "app/common/Session.h"
#include "app/common/TrackPicture.h"
#include "app/headless/Terminal.h"
#include "app/headless/TerminalView.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "platform/Application.h"
#include "platform/HeadlessDriver.h"
#include "platform/Runtime.h"
#include "platform/TextLabel.h"
#include "progression/Variables.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace {

constexpr const char* kProgram = "driftlane-headless";

struct Options {
    dl::app::CommonOptions common; // --seconds < 0: until quit (a person) or 60 s (autopilot)
    bool fast = false;             // no pacing, no drawing: as fast as the machine goes
};

std::vector<std::string> Status(const dl::scene::RunScene& scene, bool interactive) {
    using Ship = dl::ShipGlobals;
    using V = dl::Variables::Globals;
    char line[160];
    std::vector<std::string> out;
    std::snprintf(line, sizeof line, " %-8s %5.2f m/s   combo %.1fX   slow-downs %d",
                  dl::app::RunStateLabel(dl::GameFlow::CurrentRunState()),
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
    if (interactive) {
        out.emplace_back(" arrows/a d steer  space start  p pause  r resume  x end run");
        out.emplace_back(" s slow down  Esc back  q quit");
    }
    return out;
}

int Play(const Options& options) {
    dl::app::Session session;
    std::string message;
    if (session.Open(options.common, message) == dl::app::Session::Start::FolderInUse) {
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
        return dl::app::kExitFolderInUse;
    }

    dl::headless::Terminal terminal;
    const bool person = terminal.Interactive() && !options.common.autopilot && !options.fast;
    double seconds = options.common.seconds;
    if (seconds < 0)
        seconds = person ? 1e300 : 60;

    dl::Runtime rt;
    rt.Rand().Seed(options.common.seeded
                       ? options.common.seed
                       : static_cast<unsigned long long>(
                             std::chrono::system_clock::now().time_since_epoch().count()));

    const auto services = dl::app::GameServices::Install(rt, options.common);
    dl::scene::RunScene scene = dl::scene::BuildRunScene(rt);
    dl::HeadlessDriver driver(rt, 1.0f / 60.0f);
    dl::headless::TerminalView view;
    dl::app::Autopilot pilot;
    float lane = 0;
    const auto frameTime = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    long frames = 0;

    // Every way out leaves this loop, so the save below is made whatever ended the game.
    while (rt.RealTime() < seconds && !dl::Application::QuitRequested() &&
           dl::app::ExitSignal() == 0) {
        const dl::app::TrackPicture ahead = dl::app::Picture(scene, true);
        for (dl::headless::TermKey key : terminal.ReadKeys()) {
            using K = dl::headless::TermKey;
            if (key == K::Left)
                lane = std::max(-1.0f, lane - 1);
            else if (key == K::Right)
                lane = std::min(1.0f, lane + 1);
            else if (const auto action = dl::headless::ActionOf(key))
                dl::app::ApplyAction(*action, scene);
        }
        if (!person) {
            lane = pilot.ChooseLane(ahead, scene.ship->shipPositionX);
            pilot.Drive(scene, rt.RealTime());
        }
        driver.SetAxis("Horizontal", lane);
        driver.Step();
        ++frames;

        if (!options.fast && frames % 4 == 0 && terminal.Interactive()) {
            dl::app::TrackPicture picture = dl::app::Picture(scene);
            picture.shipX = scene.ship->shipPositionX;
            picture.status = Status(scene, person);
            const auto size = terminal.CurrentSize();
            terminal.Draw(view.Render(picture, size.rows, size.columns));
        }
        if (!terminal.Interactive() && !options.fast && frames % 300 == 0) {
            const auto status = Status(scene, false);
            std::printf("t=%5.1fs%s |%s\n", rt.RealTime(), status[0].c_str(), status[2].c_str());
            std::fflush(stdout);
        }
        if (!options.fast && terminal.Interactive()) {
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
    }
    dl::app::SaveBeforeQuit();
    terminal.Restore();

    const auto summary = Status(scene, false);
    std::printf("Driftlane: %ld frames, %.1f s of play.\n", frames, rt.RealTime());
    for (const auto& line : summary)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const int status = session.SaveStatus(message);
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Driftlane in the terminal: steer with the arrow keys or a / d, start with "
                 "space, p pauses, r resumes (in the dead menu: buys the resume), x ends the run, "
                 "s spends a slow-down charge, Escape goes back, q quits. Without a terminal, or "
                 "with --autopilot, the autopilot plays.",
                 kProgram};
    Options options;
    dl::app::AddCommonOptions(cli, options.common);
    cli.add_flag("--fast", options.fast, "No pacing and no drawing: as fast as the machine goes");
    bool run = false;
    const int parsed = dl::app::ParseOrExitStatus(cli, argc, argv, run);
    if (!run)
        return parsed;

    dl::app::InstallExitSignals();
    int status = 0;
    try {
        status = Play(options);
    } catch (const std::exception& e) {
        // Unwound to here, so the terminal is back as it was.
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return 1;
    }
    // Ended by a signal with the progress saved: end as that signal would have.
    if (const int signal = dl::app::ExitSignal(); signal != 0 && status == 0)
        dl::app::EndBySignal(signal);
    return status;
}
