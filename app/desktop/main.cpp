// Driftlane in a window: the run scene played with the keyboard, the mouse, a gamepad or
// touch, drawn with OpenGL and heard through the sound device. --autopilot lets the
// autopilot play; --screenshot FILE.png --after SECONDS writes one picture and quits.
#define SDL_MAIN_HANDLED // our own main: nothing for SDL to wrap
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/Actions.h"
#include "app/common/Autopilot.h"
#include "app/common/ExitSignals.h"
#include "app/common/GameServices.h"
#include "app/common/Session.h"
#include "app/common/TextEntry.h"
#include "app/desktop/AudioModel.h"
#include "app/desktop/AudioOut.h"
#include "app/desktop/Callouts.h"
#include "app/desktop/Feedback.h"
#include "app/desktop/FontFinder.h"
#include "app/desktop/FramePacing.h"
#include "app/desktop/GlyphAtlas.h"
#include "app/desktop/InputMapper.h"
#include "app/desktop/InterfaceView.h"
#include "app/desktop/MenuNavigation.h"
#include "app/desktop/Options.h"
#include "app/desktop/Popups.h"
#include "app/desktop/Renderer.h"
#include "app/desktop/ServiceOverlays.h"
#include "app/desktop/UiDump.h"
#include "app/desktop/View.h"
#include "app/desktop/Window.h"
#include "app/desktop/WorldView.h"
#include "core/GameFlow.h"
#include "core/VariablesGlobals.h"
#include "platform/Ads.h"
#include "platform/Application.h"
#include "platform/EventSystem.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/Selectable.h"
#include "platform/ShareSheet.h"
#include "platform/StateMachine.h"
#include "progression/ShipShowCase.h"
#include "scene/MainScene.h"
#include "services/AdsSimulator.h"
#include "services/ShareSheetSimulator.h"
#include "ship/Ship.h"

namespace {

using namespace dl::desktop;
using dl::app::RunStateLabel;
using dl::app::SaveBeforeQuit;

constexpr int kNoWindow = 3;           // ./play starts the terminal game instead
constexpr int kBenchWarmUpFrames = 60; // the first frames fill caches and the atlas

// SDL's own messages go to the game's log (the file in the data folder), not to the console.
void RouteSdlLog(void*, int, SDL_LogPriority, const char* message) {
    // SDL hands over a plain C string; building a std::string from a null pointer is undefined, so
    // null becomes an empty text.
    dl::Log(std::string("SDL: ") + (message ? message : ""));
}

// Runs once before the services and the scene are built, then again in the loop after the window
// is polled, so a resize reaches the game in the step of that same frame.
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

// Keys and the gamepad move the interface's selection outside play; Enter submits it.
// Returns whether the interface took a submit (so the same key does not also start a run).
bool Navigate(InputMapper& mapper, const InterfaceView& ui) {
    // Taken ahead of the early return, so that moves gathered during play are handed over here and
    // go unused.
    const std::vector<Navigation> moves = mapper.TakeNavigation();
    dl::EventSystem* events = dl::EventSystem::Current();
    if (!events || dl::GameFlow::CurrentRunState() == dl::RunState::Playing)
        return false;
    bool submitted = false;
    for (Navigation n : moves) {
        // The selection is read afresh for each move: two downs in one frame go two controls
        // along, not twice from the same start.
        const dl::SceneObject* current = events->Selected();
        const dl::SceneObject* next = NextSelection(ui.Elements(), current, n);
        // A submit presses a control only if that control is already the selection. If
        // NextSelection answers with another one, the same key merely selects it below.
        if (n == Navigation::Submit && next && next == current) {
            // Submit() stands first in the test: with the operands swapped, a second submit in one
            // frame would be skipped once the first had succeeded.
            submitted = events->Submit() || submitted;
            continue;
        }
        // The elements are walked through const pointers while the event system takes a mutable
        // one; the object itself is not changed here.
        if (next != current)
            events->SetSelected(const_cast<dl::SceneObject*>(next));
    }
    return submitted;
}

// The samples of a benchmark run. Each measured frame adds one value to every vector, times in
// seconds; Print turns them into milliseconds.
struct FrameTimes {
    std::vector<double> frame, game, build; // build: the world's and the interface's meshes
    std::vector<double> opaque, glow, ui;   // vertices drawn

    // The value at rank p, with p from 0 to 1, without interpolation. The vector comes by value
    // because it is sorted: the caller's samples keep their order.
    static double Percentile(std::vector<double> v, double p) {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        // Adding a half rounds to the nearest rank. Five samples: p 0.5 gives 2.5, so index 2, the
        // middle; p 0.99 gives 4.46, so index 4, the largest. Four samples at 0.5 give index 2,
        // the upper of the two middle ones.
        const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
        return v[std::min(i, v.size() - 1)];
    }
    void Print(int width, int height) const {
        // Each figure is ranked separately, so the medians may come from different frames. The
        // share printed is a ratio of medians: a game step of 0.5 ms in a frame of 16.7 ms shows
        // as 3.0 %.
        const double median = Percentile(frame, 0.5), p99 = Percentile(frame, 0.99);
        const double gameMedian = Percentile(game, 0.5), buildMedian = Percentile(build, 0.5);
        std::printf("driftlane-desktop: %zu frames at %dx%d: median %.2f ms, p99 %.2f ms; game "
                    "median %.3f ms (%.1f %% of the frame), drawing lists %.3f ms\n",
                    frame.size(), width, height, median * 1e3, p99 * 1e3, gameMedian * 1e3,
                    median > 0 ? 100.0 * gameMedian / median : 0.0, buildMedian * 1e3);
        std::printf("driftlane-desktop: median vertices a frame: world %.0f opaque, %.0f "
                    "blended; interface %.0f\n",
                    Percentile(opaque, 0.5), Percentile(glow, 0.5), Percentile(ui, 0.5));
    }
};

} // namespace

// Sets up in order of need: options, data folder, window, runtime, services, scene. The loop then
// goes through input, game step, feedback, drawing and Present. Its exits are breaks, not returns,
// so that they reach the save after the loop; a new exit must do the same.
int main(int argc, char** argv) {
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
    case dl::app::ParseOutcome::Run:
        break;
    case dl::app::ParseOutcome::Help:
        // The help text arrives in the same string as an error would, but goes to stdout with exit
        // code 0, so that it can be piped.
        std::fputs(error.c_str(), stdout);
        return 0;
    case dl::app::ParseOutcome::Error:
        std::fprintf(stderr, "driftlane-desktop: %s\nRun with --help for the options.\n",
                     error.c_str());
        return 2;
    }
    dl::app::InstallExitSignals();
    dl::app::Session session;
    // Only a folder in use stops the start; with another result the game goes on. The message also
    // goes into a box, for a game started without a console.
    if (session.Open(options, error) == dl::app::Session::Start::FolderInUse) {
        std::fprintf(stderr, "driftlane-desktop: %s\n", error.c_str());
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Driftlane", error.c_str(), nullptr);
        return dl::app::kExitFolderInUse;
    }
    // Set before the window is opened, so that what SDL reports while opening it is logged too.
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
    // A given seed makes the random sequence repeatable; without one the clock's count makes runs
    // differ.
    rt.Rand().Seed(options.seeded
                       ? options.seed
                       : static_cast<std::uint64_t>(
                             std::chrono::system_clock::now().time_since_epoch().count()));
    // The display must hold the window's real size before the services and the scene are built on
    // this runtime.
    UpdateDisplay(rt.Display(), *window);
    // Kept in a local though nothing below names it: what Install returns has to live as long as
    // the loop.
    const auto services = dl::app::GameServices::Install(rt, options);
    dl::scene::MainScene main = dl::scene::BuildMainScene(rt);
    // A reference into `main`, not a copy: the step, the actions and the drawing work on the same
    // scene.
    dl::scene::RunScene& scene = main.run;

    AudioOut audio;
    // When muted, the device is not opened, yet the loop still calls audio.Update.
    if (!options.mute)
        audio.Open();

    GlyphAtlas atlas;
    if (!atlas.Open(FindInterfaceFont(), error))
        dl::Log("Interface: no font, drawing without text (" + error + ")");
    InputMapper mapper;
    mapper.SetHoldToSteer(options.holdToSteer);
    WorldView world;
    DrawList showcaseList;
    InterfaceView ui(atlas);
    Popups popups(atlas);
    Feedback feedback;
    ServiceOverlays overlays(
        atlas, [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
    // A scene without a dead screen passes null for the panel, as Find is called only on an
    // existing root.
    Callouts callouts({main.inRun.score, main.inRun.coins, main.inRun.coinsUnbanked,
                       main.inRun.slowCharges, main.inRun.shields,
                       main.dead.root ? main.dead.root->Find("DeadPanel") : nullptr});
    Renderer renderer(options.depthBuffer);
    dl::app::Autopilot pilot;
    std::vector<PendingBlip> blips;
    double nextShot = options.after;
    int shotIndex = 0;
    int exitCode = 0;
    bool blurred = false;
    FrameTimes times;
    long benchFrame = 0;

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    // The subtraction is unsigned, so `from` must not be later than `to`, or the result wraps to a
    // huge time. At 10,000,000 ticks a second, 50,000 ticks are 0.005 s.
    const auto seconds = [&](Uint64 from, Uint64 to) {
        return static_cast<double>(to - from) / frequency;
    };
    Uint64 last = SDL_GetPerformanceCounter();
    // Zero means nobody asked: a run ended by its time limit, its benchmark or its screenshot
    // prints no leaving time.
    Uint64 quitAsked = 0;    // when the player asked to quit
    float dt = 1.0f / 60.0f; // the first frame
    // A copy, since a press is erased from the list once it has been played.
    std::vector<ScriptedKey> presses = options.presses;
    std::vector<ScriptedKey> releases;
    for (;;) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        // Scripted keys go in as if typed, ahead of what the window reports.
        for (auto* list : {&presses, &releases})
            std::erase_if(*list, [&](const ScriptedKey& k) {
                // Presses are scanned before releases, so a key goes down before it comes up even
                // when a slow frame makes both due. A press at 2.0 s has its release at 2.1 s; in
                // a frame at 2.15 s both are sent, in that order.
                if (rt.RealTime() < k.at)
                    return false;
                const bool down = list == &presses;
                DeviceEvent e;
                e.kind = down ? DeviceEvent::Kind::KeyDown : DeviceEvent::Kind::KeyUp;
                e.key = k.key;
                mapper.Handle(e);
                // The release goes into the other list, not the one erase_if is walking, so the
                // walk is not disturbed.
                if (down)
                    releases.push_back({k.key, k.at + 0.1});
                return true;
            });
        // Looked up before the poll, so that the window is in the right text mode when it collects
        // this frame's characters.
        const std::optional<dl::app::TextEntry> typing = dl::app::ActiveTextEntry(main);
        window->SetTextEntry(typing.has_value());
        const Window::Events events = window->Poll(mapper);
        if (typing) {
            // Text goes in first, then one erase for each counted by the poll.
            if (!events.text.empty())
                typing->type(events.text);
            for (int i = 0; i < events.erased; ++i)
                typing->erase();
        }
        // Three ways to be told to leave: the window, the game and a signal. They meet here,
        // before another step is played.
        if (events.closeRequested || dl::Application::QuitRequested() ||
            dl::app::ExitSignal() != 0) {
            quitAsked = SDL_GetPerformanceCounter();
            break;
        }
        std::optional<bool> focus = events.focus;
        // A scripted loss of focus. It overrides what the window reported in this frame, and
        // `blurred` keeps it from happening twice. A negative time turns it off.
        if (!blurred && options.blurAt >= 0 && rt.RealTime() >= options.blurAt) {
            blurred = true;
            focus = false;
        }
        // An empty value means no change. On a loss the held keys are let go, because their key-up
        // events would go to another window and the ship would keep steering.
        if (focus) {
            rt.SetFocus(*focus);
            if (!*focus)
                mapper.ReleaseAll();
        }

        UpdateDisplay(rt.Display(), *window);
        // A fixed step plays as fast as it draws: its time is the frames' count.
        window->SetPacing(options.benchFrames > 0 || options.fixedStep ? Pacing{0, 0}
                                                                       : PacingFor(rt.Display()));
        const int w = window->DrawableWidth(), h = window->DrawableHeight();
        // Window units and drawable pixels differ on high-density screens, so the mapper gets both
        // sizes before its clicks are taken.
        mapper.SetViewport(window->WindowWidth(), window->WindowHeight(), w, h);

        // Presses and taps go to the interface first: a control there takes them.
        dl::EventSystem* eventSystem = dl::EventSystem::Current();
        // An overlay has the first claim on a press. Clicks here are judged against the interface
        // as built in the previous frame, which is the picture the player was looking at.
        for (const dl::Vec2& p : mapper.TakeClicks()) {
            if (overlays.Press(p) || !eventSystem)
                continue;
            // The engine's hit test knows no scroll view's window: what it finds must be drawn.
            const dl::SceneObject* hit = eventSystem->Raycast(p);
            // The hit may be a label or an image inside a control, so the control is sought
            // upwards from it. A hit without a control passes on to Click.
            const auto* control = hit ? hit->GetComponentInParent<dl::Selectable>() : nullptr;
            if (control && !ui.ShowsControlAt(control->Owner(), p))
                continue;
            eventSystem->Click(p);
        }
        // Starts false in each frame, so a submit holds back the start action of its own frame
        // only.
        bool submitted = false;
        if (overlays.Open()) {
            // An ad or the share sheet is up: Enter presses its first button, the rest waits.
            for (Navigation n : mapper.TakeNavigation())
                if (n == Navigation::Submit)
                    submitted = overlays.Submit();
        } else {
            submitted = Navigate(mapper, ui);
        }
        dl::InputFrame frame = mapper.NextFrame();
        // With an overlay open, Back goes to the overlay and Quit still works; other actions are
        // dropped so that they do not reach the run beneath.
        for (Action action : mapper.TakeActions()) {
            if (overlays.Open() && action != Action::Quit) {
                if (action == Action::Back)
                    overlays.Back();
                continue;
            }
            if (action == Action::Quit) {
                // Quit at once: the save below is all that must happen first.
                quitAsked = SDL_GetPerformanceCounter();
                // The break leaves the loop over actions only; the QuitRequested test after it
                // ends the game loop.
                dl::Application::Quit();
                break;
            }
            // Enter arrives both as a submit and as a start. If the interface took the submit,
            // starting a run as well would act twice on one key press.
            if (!(submitted && action == Action::Start))
                dl::app::ApplyAction(action, scene);
        }
        if (dl::Application::QuitRequested()) {
            // Keeps the earlier time if the quit action has set it; a quit asked for inside
            // ApplyAction gets its time here.
            quitAsked = quitAsked ? quitAsked : SDL_GetPerformanceCounter();
            break;
        }
        // After NextFrame and before Step: the lane replaces the player's Horizontal value in the
        // frame about to be played, while other axes stay as read. An axis of that name must
        // already be in the frame, as none is added.
        if (options.autopilot) {
            const float lane = pilot.Steer(scene);
            pilot.Drive(scene, rt.RealTime());
            for (auto& [name, value] : frame.axes)
                if (name == "Horizontal")
                    value = lane;
        }
        const Uint64 gameStart = SDL_GetPerformanceCounter();
        // dt is the length of the previous frame, since this one is not over yet.
        rt.Step(dt, &frame);
        const Uint64 gameEnd = SDL_GetPerformanceCounter();
        if (dl::Application::QuitRequested()) { // the main menu's QUIT
            quitAsked = gameEnd;
            break;
        }

        // Drained straight after the step, so that its sounds, shake, flash and popups belong to
        // the frame now being drawn. The vector is reused to spare an allocation.
        blips.clear();
        DrainBlips(scene, blips);
        for (const PendingBlip& b : blips)
            feedback.OnBlip(b.blip, rt.RealTime());
        const dl::RunState runState = dl::GameFlow::CurrentRunState();
        callouts.Watch(runState != dl::RunState::Menu, runState == dl::RunState::Dead,
                       dl::VariablesGlobals::highscore, rt.RealTime(), feedback);
        audio.Update(ReadMusic(scene), blips);

        // A minimised window can have a height of 0; the ratio of 1 avoids the division.
        const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1;
        // The order is fixed by what is read: Build comes first because the camera follows
        // world.ShipX(), and Prepare comes later because it needs the camera's eye.
        world.Build(scene, rt.RealTime());
        const Camera camera = ChaseCamera(world.ShipX(), aspect, feedback.ShakeAt(rt.RealTime()));
        const Uint64 beginAt = SDL_GetPerformanceCounter();
        // The backdrop goes to the driver now: its threads draw it while the lists are built.
        renderer.Begin(w, h, camera);
        const Uint64 begunAt = SDL_GetPerformanceCounter();
        world.Prepare(camera.eye, options.depthBuffer);
        // The elements built here also serve the next frame's clicks and navigation, so this has
        // to run in frames without input too.
        ui.Build(rt);
        // A cast gives null when another kind of service is current, or none at all.
        overlays.Build(dynamic_cast<dl::AdsSimulator*>(dl::Ads::Current()),
                       dynamic_cast<dl::ShareSheetSimulator*>(dl::ShareSheet::Current()),
                       static_cast<float>(w), static_cast<float>(h));
        popups.Build(feedback.PopupsAt(rt.RealTime()), callouts.BannerNow(), rt.RealTime(),
                     static_cast<float>(w), static_cast<float>(h));
        // The hangar's showcase, in the window its scroll view leaves in the panel.
        Inset3D showcase;
        // The inset stays empty unless the hangar's scroll view is active together with its
        // parents.
        if (const dl::ScrollSnap* scroll = main.hangar.scroll;
            scroll && main.hangar.showcase && scroll->Owner().ActiveInHierarchy()) {
            if (const auto* rect = scroll->Owner().GetComponent<dl::ScreenRect>()) {
                BuildShowcase(showcaseList, main.hangar.showcase->selectedID,
                              static_cast<int>(main.hangar.showcase->Ships.size()), rt.RealTime());
                // Holds a pointer to the list, which is why showcaseList is declared outside the
                // loop and must not be rebuilt before renderer.Frame has used it.
                showcase = {rect->PixelRect(), ShowcaseCamera(), &showcaseList};
            }
        }
        const Feedback::Flash flash = feedback.FlashAt(rt.RealTime());
        const Uint64 builtAt = SDL_GetPerformanceCounter();
        renderer.Frame(w, h, camera, world, popups.Mesh(), ui.Mesh(), atlas, flash.color,
                       flash.strength, &overlays.Mesh(), &showcase);

        // Between drawing and Present, because OpenGL leaves the back buffer's content undefined
        // after a swap.
        if (!options.screenshot.empty() && rt.RealTime() >= nextShot) {
            const std::string file =
                options.every > 0 ? SeriesName(options.screenshot, shotIndex) : options.screenshot;
            ++shotIndex;
            // Counted from the planned time, not from now, so the series does not drift: after 2
            // and every 0.5 gives 2.0, 2.5, 3.0. For a single picture 1e300 is a time that does
            // not come.
            nextShot = options.every > 0 ? nextShot + options.every : 1e300;
            const char* state = dl::RunStateName(dl::GameFlow::CurrentRunState());
            if (window->SaveScreenshot(file, error)) {
                std::printf("driftlane-desktop: wrote %s after %.2f s (%s)\n", file.c_str(),
                            rt.RealTime(), state);
                if (!options.uiDump.empty()) {
                    // shotIndex has already moved on, so one is taken off to give the dump the
                    // same number as its picture.
                    const std::string dump = options.every > 0
                                                 ? SeriesName(options.uiDump, shotIndex - 1)
                                                 : options.uiDump;
                    const std::string screen =
                        scene.menu ? scene.menu->CurrentStateName(0) : std::string();
                    if (!WriteUiDump(dump, ui.Elements(), state, screen))
                        std::fprintf(stderr, "driftlane-desktop: cannot write %s\n", dump.c_str());
                }
            } else {
                std::fprintf(stderr, "driftlane-desktop: no screenshot: %s\n", error.c_str());
                exitCode = 1;
            }
            // One picture ends the game unless it is to run on.
            if (options.every <= 0 && options.seconds < 0)
                break;
        }
        window->Present();
        // Read after Present, so a wait for the screen counts as part of the frame.
        const Uint64 now = SDL_GetPerformanceCounter();
        // Frames are counted only in a benchmark. With 60 to warm up, the 61st is the first one
        // recorded, and 300 wanted samples end the run at frame 360.
        if (options.benchFrames > 0 && ++benchFrame > kBenchWarmUpFrames) {
            times.frame.push_back(seconds(frameStart, now));
            times.game.push_back(seconds(gameStart, gameEnd));
            // The time spent in renderer.Begin is taken out: 3.0 ms from the step to the finished
            // lists, less 0.4 ms in Begin, counts as 2.6 ms.
            times.build.push_back(seconds(gameEnd, builtAt) - seconds(beginAt, begunAt));
            times.opaque.push_back(static_cast<double>(renderer.SurfaceVertices() +
                                                       world.Opaque().Vertices().size() +
                                                       world.Solid().Vertices().size()));
            times.glow.push_back(static_cast<double>(world.Glow().Vertices().size()));
            times.ui.push_back(static_cast<double>(ui.Mesh().Vertices().size() +
                                                   popups.Mesh().Vertices().size() +
                                                   overlays.Mesh().Vertices().size()));
            if (static_cast<int>(times.frame.size()) >= options.benchFrames)
                break;
        }
        // A negative limit means no limit.
        if (options.seconds >= 0 && rt.RealTime() >= options.seconds)
            break;

        // Measured from Present to Present, so that the whole frame counts, waiting included. A
        // fixed step ignores the clock.
        dt = options.fixedStep ? 1.0f / 60.0f : FrameStep(seconds(last, now));
        last = now;
    }
    SaveBeforeQuit();
    if (options.benchFrames > 0)
        times.Print(window->DrawableWidth(), window->DrawableHeight());
    std::printf("driftlane-desktop: %ld frames in %.1f s (%.0f per second)\n", rt.FrameCount(),
                rt.RealTime(), rt.RealTime() > 0 ? rt.FrameCount() / rt.RealTime() : 0.0);
    // A failed save outranks a failed screenshot: its code replaces the 1 set above.
    if (const int saved = session.SaveStatus(error); saved != 0) {
        std::fprintf(stderr, "driftlane-desktop: %s\n", error.c_str());
        exitCode = saved;
    }
    if (quitAsked != 0)
        std::printf("driftlane-desktop: left %.1f ms after the quit was asked (the save "
                    "included)\n",
                    seconds(quitAsked, SDL_GetPerformanceCounter()) * 1e3);
    // _Exit neither flushes the C streams nor runs destructors, so the text is pushed out by hand,
    // and anything that must be finished has to be finished above.
    std::fflush(stdout);
    std::fflush(stderr);
    // The save is on disk: leave without waiting on the sound device's and the window's
    // teardown, which some drivers drag out for a second or more.
    std::_Exit(exitCode);
}
