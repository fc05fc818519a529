#pragma once
// The run scene on a headless runtime, as the window plays it: a 1280 x 720 display, a fresh
// data folder and clean process-wide values.
#include <gtest/gtest.h>

#include "common/ResetGlobals.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "scene/RunScene.h"
#include "support/TempDir.h"

namespace dl::desktop {

class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        testing::ResetGlobals();
        files::SetDataFolder(dir.Path());
        rt.Rand().Seed(5);
        DisplayState& d = rt.Display();
        d.screenWidth = d.renderWidth = 1280;
        d.screenHeight = d.renderHeight = 720;
        d.safeArea = {0, 0, 1280, 720};
        scene = scene::BuildRunScene(rt);
    }
    ~SceneTest() override {
        files::SetDataFolder("");
        testing::ResetGlobals();
    }

    // Steps with no input until `seconds` of real time have passed.
    void Run(float seconds) { driver.RunFor(seconds); }

    test::TempDir dir;
    LogCapture log; // keeps the game's log lines out of the test output
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    scene::RunScene scene;
};

} // namespace dl::desktop
