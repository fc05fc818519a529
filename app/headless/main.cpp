// Driftlane without a window: the whole game in the terminal. The menus are lists of their
// buttons, toggles and sliders (the arrows choose, Enter presses, Escape goes back); the run is
// the track seen from above (arrows or a/d steer, s slows down, p pauses, r resumes, x ends
// the run). q quits. Without a terminal, or with --autopilot, the autopilot plays. However the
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
#include "app/headless/MenuPages.h"
#include "app/headless/RunReport.h"
#include "app/headless/ServicePages.h"
#include "app/headless/Terminal.h"
#include "app/headless/TerminalView.h"
#include "core/GameFlow.h"
#include "core/GameSpeed.h"
#include "core/ShipGlobals.h"
#include "platform/Application.h"
#include "platform/EventSystem.h"
#include "platform/HeadlessDriver.h"
#include "platform/Runtime.h"
#include "platform/TextLabel.h"
#include "progression/Variables.h"
#include "scene/MainScene.h"
#include "ship/Ship.h"

namespace {

constexpr const char* kProgram = "driftlane-headless";

struct Options {
    dl::app::CommonOptions common; // --seconds < 0: until quit (a person) or 60 s (autopilot)
    bool fast = false;             // no pacing, no drawing: as fast as the machine goes
    int runs = 0;                  // 0: as many as the time allows
    double maxMinutes = 0;         // 0: no cap
    bool resume = false;
    bool shop = false;
};

std::vector<std::string> Status(const dl::scene::RunScene& scene) {
    using Ship = dl::ShipGlobals;
    using V = dl::Variables::Globals;
    char line[160];
    std::vector<std::string> out;
    std::snprintf(line, sizeof line, " %-8s %5.2f m/s   combo %.1fX   slow-downs %d",
                  dl::app::RunStateLabel(dl::GameFlow::CurrentRunState()),
                  static_cast<double>(dl::GameSpeed::Globals::smoothedSpeed),
                  static_cast<double>(dl::ScoreGlobals::combo), Ship::slowdownCount);
    out.emplace_back(line);
    // Between runs there is no hull, no score under way: only what the player holds.
    if (dl::GameFlow::CurrentRunState() == dl::RunState::Menu) {
        std::snprintf(line, sizeof line, " best %lld   wallet %lld common, %lld premium",
                      static_cast<long long>(V::highscore),
                      static_cast<long long>(V::commonCurrency),
                      static_cast<long long>(V::premiumCurrency));
        out.emplace_back(line);
        return out;
    }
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
    return out;
}

// What a key does: in the run the arrows steer; on the menus they move the selection and
// Enter presses; the letters are the shared actions everywhere.
void HandleKey(const dl::headless::KeyPress& press, dl::scene::MainScene& scene,
               const dl::headless::ServiceScreens& services, dl::HeadlessDriver& driver,
               float& lane) {
    using K = dl::headless::TermKey;
    // An ad or the share sheet over the game takes its keys first, then a name being typed.
    if (dl::headless::ServiceKey(services, press) || dl::headless::TypeName(scene, press))
        return;
    const K key = press.key;
    const bool inRun = dl::headless::ShowsTrack(scene);
    switch (key) {
    case K::Left:
    case K::Right:
        if (inRun)
            lane = std::clamp(lane + (key == K::Left ? -1.0f : 1.0f), -1.0f, 1.0f);
        else
            dl::headless::MoveInMenu(scene, key == K::Left ? -1 : 1, true);
        return;
    case K::Up:
    case K::Down:
        if (!inRun)
            dl::headless::MoveInMenu(scene, key == K::Up ? -1 : 1, false);
        return;
    case K::Enter:
        if (scene.events)
            (void)scene.events->Submit();
        return;
    case K::Back:
        // The display driver's own back key: it pauses a run that plays, and goes back a screen
        // in the menus.
        driver.PressKey(dl::Key::Escape);
        return;
    default:
        break;
    }
    if (const auto action = dl::headless::ActionOf(key))
        dl::app::ApplyAction(*action, scene.run);
}

int Play(const Options& options) {
    dl::app::Session session;
    std::string message;
    if (session.Open(options.common, message) == dl::app::Session::Start::FolderInUse) {
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
        return dl::app::kExitFolderInUse;
    }

    dl::headless::Terminal terminal;
    const bool person =
        terminal.Interactive() && !options.common.autopilot && !options.fast && options.runs == 0;
    const bool drawing = terminal.Interactive() && !options.fast;
    double seconds = options.common.seconds;
    if (seconds < 0)
        seconds = person || options.runs > 0 ? 1e300 : 60;

    dl::Runtime rt;
    rt.Rand().Seed(options.common.seeded
                       ? options.common.seed
                       : static_cast<unsigned long long>(
                             std::chrono::system_clock::now().time_since_epoch().count()));

    const auto services = dl::app::GameServices::Install(rt, options.common);
    dl::scene::MainScene scene = dl::scene::BuildMainScene(rt);
    dl::HeadlessDriver driver(rt, 1.0f / 60.0f);
    dl::headless::TerminalView view;
    const dl::headless::ServiceScreens serviceScreens{&services->Ads(), &services->ShareSheet()};
    dl::app::AutopilotOptions pilotOptions;
    pilotOptions.resume = options.resume;
    pilotOptions.shop = options.shop;
    const double cap = options.maxMinutes > 0 ? options.maxMinutes * 60 : 1e300;
    pilotOptions.maxRunSeconds = cap;
    dl::app::Autopilot pilot(pilotOptions);
    dl::headless::RunReport report(cap);
    std::vector<std::string> finished; // run lines not printed yet (the terminal is drawn on)
    std::size_t reported = 0;
    float lane = 0;
    const auto frameTime = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    long frames = 0;
    double idleSince = 0; // the autopilot waiting in the menu for a run to start
    bool stalled = false;

    auto runsDone = [&] {
        return options.runs > 0 && static_cast<int>(report.Runs().size()) >= options.runs;
    };

    // Every way out leaves this loop, so the save below is made whatever ended the game.
    while (rt.RealTime() < seconds && !dl::Application::QuitRequested() &&
           dl::app::ExitSignal() == 0 && !runsDone()) {
        for (const dl::headless::KeyPress& press : terminal.ReadKeys())
            HandleKey(press, scene, serviceScreens, driver, lane);
        if (!person) {
            const bool more =
                options.runs == 0 ||
                static_cast<int>(report.Runs().size()) + (report.InRun() ? 1 : 0) < options.runs;
            lane = pilot.Play(scene, rt.RealTime(), report.RunSeconds(), more);
            if (report.InRun() || dl::GameFlow::CurrentRunState() != dl::RunState::Menu)
                idleSince = rt.RealTime();
            else if (rt.RealTime() - idleSince > 120) {
                stalled = true; // nothing starts a run: say so rather than wait for ever
                break;
            }
        }
        driver.SetAxis("Horizontal", lane);
        driver.Step();
        ++frames;
        report.Observe(driver.Dt());
        for (; reported < report.Runs().size(); ++reported) {
            const std::string line = dl::headless::RunReport::Line(report.Runs()[reported]);
            if (terminal.Interactive() && !options.fast) {
                finished.push_back(line);
            } else {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
        }

        if (drawing && frames % 4 == 0) {
            const auto size = terminal.CurrentSize();
            if (dl::headless::ShowsService(serviceScreens)) {
                terminal.Draw(
                    dl::headless::RenderServicePage(serviceScreens, size.rows, size.columns));
            } else if (dl::headless::ShowsTrack(scene)) {
                dl::app::TrackPicture picture = dl::app::Picture(scene.run);
                picture.shipX = scene.run.ship->shipPositionX;
                picture.status = Status(scene.run);
                for (const std::string& line : dl::headless::RunKeys(person))
                    picture.status.push_back(line);
                terminal.Draw(view.Render(picture, size.rows, size.columns));
            } else {
                terminal.Draw(dl::headless::RenderMenuPage(scene, size.rows, size.columns));
            }
        }
        if (!terminal.Interactive() && !options.fast && frames % 300 == 0) {
            const auto status = Status(scene.run);
            std::printf("t=%5.1fs%s |%s\n", rt.RealTime(), status[0].c_str(), status[2].c_str());
            std::fflush(stdout);
        }
        if (drawing) {
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
    }
    report.Cut("cut short");
    dl::app::SaveBeforeQuit();
    terminal.Restore();

    for (const std::string& line : finished)
        std::printf("%s\n", line.c_str());
    for (; reported < report.Runs().size(); ++reported)
        std::printf("%s\n", dl::headless::RunReport::Line(report.Runs()[reported]).c_str());
    if (options.runs > 0 || options.common.autopilot || !person) {
        if (!report.Runs().empty())
            std::printf("%s\n", dl::headless::RunReport::Summary(report.Runs()).c_str());
        if (pilot.Purchases() > 0)
            std::printf("upgrades bought: %d\n", pilot.Purchases());
    }
    const auto summary = Status(scene.run);
    std::printf("Driftlane: %ld frames, %.1f s of play.\n", frames, rt.RealTime());
    for (const auto& line : summary)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    int status = session.SaveStatus(message);
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    if (stalled && status == 0) {
        std::fprintf(stderr, "%s: the autopilot could not start run %zu from the main menu\n",
                     kProgram, report.Runs().size() + 1);
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Driftlane in the terminal. On the menus the arrow keys choose, Enter presses, "
                 "Escape goes back; in a run the arrows or a / d steer, s spends a slow-down "
                 "charge, p pauses, r resumes (in the dead menu: pays for the resume), x ends the "
                 "run, space starts one from the main menu; q quits. Without a terminal, or with "
                 "--autopilot, the autopilot plays.",
                 kProgram};
    Options options;
    dl::app::AddCommonOptions(cli, options.common);
    cli.add_flag("--fast", options.fast, "No pacing and no drawing: as fast as the machine goes");
    cli.add_option("--runs", options.runs,
                   "The autopilot plays this many runs, prints one line for each and a summary, "
                   "then quits")
        ->check(CLI::Range(1, 1000000));
    cli.add_option("--max-minutes", options.maxMinutes,
                   "The autopilot ends a run after this many minutes of game time")
        ->check(CLI::PositiveNumber);
    cli.add_flag("--resume", options.resume,
                 "The autopilot pays for a resume in the dead menu when it can");
    cli.add_flag("--shop", options.shop,
                 "Between runs the autopilot buys the cheapest upgrade it can afford");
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
