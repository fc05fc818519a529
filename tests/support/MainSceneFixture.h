#pragma once
// The whole game's main scene on a phone-sized display, with its save in a scratch data folder,
// the game's own services (the store, ads and share simulators, local accounts, the embedded
// identity and cloud database, as the front-ends install them), every log line captured, and
// the hands of a player: tap a control where it is drawn, wait, look at the menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/common/GameServices.h"
#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "platform/Button.h"
#include "platform/EventSystem.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/ScreenRect.h"
#include "platform/StateMachine.h"
#include "platform/Store.h"
#include "scene/Catalogue.h"
#include "scene/MainScene.h"
#include "services/StoreSimulator.h"
#include "support/TempDir.h"

namespace dl::test {

// One process of the game: a runtime with its services and the main scene over a data folder
// (and a cloud folder: empty for cloud/ in the data folder).
struct GameProcess {
    explicit GameProcess(const std::string& dataFolder, std::uint64_t seed = 1,
                         const std::string& cloudFolder = "") {
        files::SetDataFolder(dataFolder);
        rt.Display().screenWidth = 1080;
        rt.Display().screenHeight = 2160;
        rt.Display().safeArea = {0, 0, 1080, 2160};
        rt.Rand().Seed(seed);
        app::CommonOptions options;
        options.dataDir = dataFolder;
        options.cloudDir = cloudFolder;
        services = app::GameServices::Install(rt, options);
        services->Store().SetLatencyFrames(1);
        scene = scene::BuildMainScene(rt);
    }
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    std::unique_ptr<app::GameServices> services; // goes before the runtime, as it must
    scene::MainScene scene;
};

class MainSceneTest : public ::testing::Test {
protected:
    MainSceneTest() {
        testing::ResetGlobals();
        Launch();
    }
    ~MainSceneTest() override {
        game.reset();
        testing::ResetGlobals();
        files::SetDataFolder("");
    }
    // Starts the game (again) on the same data folder, as a fresh process would.
    void Launch(std::uint64_t seed = 1) { LaunchOn(dataDir.Path(), "", seed); }
    // Starts the game on another data folder and cloud folder (empty: cloud/ in the data folder).
    void LaunchOn(const std::string& dataFolder, const std::string& cloudFolder,
                  std::uint64_t seed = 1) {
        game.reset();
        testing::ResetGlobals();
        game = std::make_unique<GameProcess>(dataFolder, seed, cloudFolder);
    }

    Runtime& rt() { return game->rt; }
    HeadlessDriver& driver() { return game->driver; }
    app::GameServices& services() { return *game->services; }
    scene::MainScene& s() { return game->scene; }
    [[nodiscard]] const std::string& MenuState() const {
        return game->scene.run.menu->CurrentStateName(0);
    }

    // One frame. The embedded cloud answers from a worker thread in wall-clock time, while
    // these frames take next to none: each frame waits for the cloud's work so far, as frames
    // of a real phone are long enough for the cloud on the same machine.
    void Step() {
        game->driver.Step();
        game->services->WaitForCloudRequests();
    }
    void Wait(float seconds) {
        const double end = game->rt.RealTime() + seconds;
        do
            Step();
        while (game->rt.RealTime() < end);
    }
    // Steps until the condition holds or the time (real seconds) runs out.
    template <class F> bool WaitFor(F done, float seconds) {
        const double end = game->rt.RealTime() + seconds;
        while (!done() && game->rt.RealTime() < end)
            Step();
        return done();
    }
    // Waits until the menu rests in `state`.
    bool WaitForMenu(std::string_view state, float seconds = 2) {
        const StateMachine* menu = game->scene.run.menu;
        return WaitFor([&] { return menu->IsInState(state) && !menu->IsInTransition(); }, seconds);
    }
    // A finger on the middle of the control, as the player taps it; true when it acted.
    bool Tap(const Component& control) {
        const Rect r = control.Owner().GetComponent<ScreenRect>()->PixelRect();
        return game->scene.events->Click({r.x + r.width / 2, r.y + r.height / 2});
    }
    // Taps, then lets the menu take whatever the tap set off.
    bool TapAndSettle(const Component& control) {
        const bool acted = Tap(control);
        Wait(0.5f);
        return acted;
    }

    TempDir dataDir;
    LogCapture log;
    std::unique_ptr<GameProcess> game;
};

} // namespace dl::test
