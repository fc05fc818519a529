// Driftlane in a window: the run scene played with the keyboard, the mouse, a gamepad or
// touch, drawn with OpenGL and heard through the sound device. --autopilot lets the
// autopilot play; --screenshot FILE.bmp --after SECONDS writes one picture and quits.
#define SDL_MAIN_HANDLED // our own main: nothing for SDL to wrap
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/Actions.h"
#include "app/common/Autopilot.h"
#include "app/common/ExitSignals.h"
#include "app/common/Session.h"
#include "app/desktop/AudioModel.h"
#include "app/desktop/AudioOut.h"
#include "app/desktop/FramePacing.h"
#include "app/desktop/Hud.h"
#include "app/desktop/InputMapper.h"
#include "app/desktop/Options.h"
#include "app/desktop/Renderer.h"
#include "app/desktop/View.h"
#include "app/desktop/Window.h"
#include "app/desktop/WorldView.h"
#include "core/GameFlow.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/RunScene.h"
#include "ship/Ship.h"

namespace {

using namespace dl::desktop;
using dl::app::RunStateLabel;
using dl::app::SaveBeforeQuit;

constexpr int kNoWindow = 3; // ./play starts the terminal game instead

// SDL's own messages go to the game's log (the file in the data folder), not to the console.
void RouteSdlLog(void*, int, SDL_LogPriority, const char* message) {
    dl::Log(std::string("SDL: ") + (message ? message : ""));
}

void UpdateDisplay(dl::DisplayState& d, const Window& window) {
    // One pixel unit everywhere: the screen, the safe area and the rendering are the drawable.
    const int w = window.DrawableWidth(), h = window.DrawableHeight();
    d.screenWidth = w;
    d.screenHeight = h;
    d.safeArea = {0, 0, static_cast<float>(w), static_cast<float>(h)};
    d.renderWidth = w;
    d.renderHeight = h;
    d.refreshRate = window.RefreshRate();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
    case dl::app::ParseOutcome::Run:
        break;
    case dl::app::ParseOutcome::Help:
        std::fputs(error.c_str(), stdout);
        return 0;
    case dl::app::ParseOutcome::Error:
        std::fprintf(stderr, "driftlane-desktop: %s\nRun with --help for the options.\n",
                     error.c_str());
        return 2;
    }
    dl::app::InstallExitSignals();
    dl::app::Session session;
    if (session.Open(options, error) == dl::app::Session::Start::FolderInUse) {
        std::fprintf(stderr, "driftlane-desktop: %s\n", error.c_str());
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Driftlane", error.c_str(), nullptr);
        return dl::app::kExitFolderInUse;
    }
    SDL_LogSetOutputFunction(RouteSdlLog, nullptr);

    std::unique_ptr<Window> window = Window::Open(options, error);
    if (!window) {
        std::fprintf(stderr,
                     "driftlane-desktop: no window (%s). build/bin/driftlane-headless plays in a "
                     "terminal.\n",
                     error.c_str());
        return kNoWindow;
    }

    dl::Runtime rt;
    rt.Rand().Seed(options.seeded
                       ? options.seed
                       : static_cast<std::uint64_t>(
                             std::chrono::system_clock::now().time_since_epoch().count()));
    UpdateDisplay(rt.Display(), *window);
    dl::scene::RunScene scene = dl::scene::BuildRunScene(rt);

    AudioOut audio;
    if (!options.mute)
        audio.Open();

    InputMapper mapper;
    WorldView world;
    HudFrame hud;
    Renderer renderer;
    dl::app::Autopilot pilot;
    std::vector<PendingBlip> blips;
    double nextShot = options.after;
    int shotIndex = 0;
    int exitCode = 0;

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    float dt = 1.0f / 60.0f; // the first frame
    std::vector<ScriptedKey> presses = options.presses;
    std::vector<ScriptedKey> releases;
    for (;;) {
        // Scripted keys go in as if typed, ahead of what the window reports.
        for (auto* list : {&presses, &releases})
            std::erase_if(*list, [&](const ScriptedKey& k) {
                if (rt.RealTime() < k.at)
                    return false;
                const bool down = list == &presses;
                DeviceEvent e;
                e.kind = down ? DeviceEvent::Kind::KeyDown : DeviceEvent::Kind::KeyUp;
                e.key = k.key;
                mapper.Handle(e);
                if (down)
                    releases.push_back({k.key, k.at + 0.1});
                return true;
            });
        const Window::Events events = window->Poll(mapper);
        if (events.closeRequested || dl::Application::QuitRequested() || dl::app::ExitSignal() != 0)
            break;
        if (events.focus) {
            rt.SetFocus(*events.focus);
            if (!*events.focus)
                mapper.ReleaseAll();
        }

        UpdateDisplay(rt.Display(), *window);
        window->SetPacing(PacingFor(rt.Display()));
        const int w = window->DrawableWidth(), h = window->DrawableHeight();
        mapper.SetViewport(window->WindowWidth(), window->WindowHeight(), w, h);
        mapper.SetClickTargets(hud.targets);

        dl::InputFrame frame = mapper.NextFrame();
        for (Action action : mapper.TakeActions())
            dl::app::ApplyAction(action, scene);
        if (options.autopilot) {
            const float lane =
                pilot.ChooseLane(dl::app::Picture(scene, true), scene.ship->shipPositionX);
            pilot.Drive(scene, rt.RealTime());
            for (auto& [name, value] : frame.axes)
                if (name == "Horizontal")
                    value = lane;
        }
        rt.Step(dt, &frame);
        if (dl::Application::QuitRequested())
            break;

        blips.clear();
        DrainBlips(scene, blips);
        audio.Update(ReadMusic(scene), blips);

        world.Build(scene, rt.RealTime());
        BuildHud(ReadHud(scene), static_cast<float>(w), static_cast<float>(h), hud);
        renderer.Frame(w, h, ChaseCamera(world.ShipX()), world.Opaque(), world.Glow(), hud.mesh);

        if (!options.screenshot.empty() && rt.RealTime() >= nextShot) {
            const std::string file =
                options.every > 0 ? SeriesName(options.screenshot, shotIndex) : options.screenshot;
            ++shotIndex;
            nextShot = options.every > 0 ? nextShot + options.every : 1e300;
            if (window->SaveScreenshot(file, error)) {
                std::printf("driftlane-desktop: wrote %s after %.2f s (%s)\n", file.c_str(),
                            rt.RealTime(), RunStateLabel(dl::GameFlow::CurrentRunState()));
            } else {
                std::fprintf(stderr, "driftlane-desktop: no screenshot: %s\n", error.c_str());
                exitCode = 1;
            }
            // One picture ends the game unless it is to run on.
            if (options.every <= 0 && options.seconds < 0)
                break;
        }
        window->Present();
        if (options.seconds >= 0 && rt.RealTime() >= options.seconds)
            break;

        const Uint64 now = SDL_GetPerformanceCounter();
        dt = FrameStep(static_cast<double>(now - last) / frequency);
        last = now;
    }
    SaveBeforeQuit();
    std::printf("driftlane-desktop: %ld frames in %.1f s (%.0f per second)\n", rt.FrameCount(),
                rt.RealTime(), rt.RealTime() > 0 ? rt.FrameCount() / rt.RealTime() : 0.0);
    if (const int saved = session.SaveStatus(error); saved != 0) {
        std::fprintf(stderr, "driftlane-desktop: %s\n", error.c_str());
        exitCode = saved;
    }
    return exitCode;
}
