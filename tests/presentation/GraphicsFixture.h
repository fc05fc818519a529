#pragma once
// A display, a main camera with the two thruster layers defined, and a GraphicsSettings
// component, for the graphics and settings tests.
#include <gtest/gtest.h>

#include "common/ResetAll.h"
#include "platform/Camera.h"
#include "platform/HeadlessDriver.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "presentation/GraphicsSettings.h"
#include "progression/Variables.h"

namespace dl::testing {

class GraphicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        thruster = rt.DefineLayer(GraphicsSettings::kThrusterLayer);
        sideThruster = rt.DefineLayer(GraphicsSettings::kSideThrusterLayer);
        other = rt.DefineLayer("Obstacles");
        camera = &rt.CreateObject("MainCamera").AddComponent<Camera>();
        Variables::Globals::graphics = 3;
        Variables::Globals::fps = 0;
    }
    void TearDown() override { ResetAll(); }

    // Starts a GraphicsSettings on a display of `hertz`.
    GraphicsSettings& StartOn(double hertz) {
        rt.Display().refreshRate = hertz;
        auto& settings = rt.CreateObject("GraphicsSettings").AddComponent<GraphicsSettings>();
        frames.Step();
        return settings;
    }
    [[nodiscard]] bool Visible(int layer) const { return camera->IsLayerVisible(layer); }

    Runtime rt;
    HeadlessDriver frames{rt, 1.0f / 60.0f};
    Camera* camera{};
    int thruster = -1, sideThruster = -1, other = -1;
};

} // namespace dl::testing
