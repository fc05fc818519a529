// The numbers behind the display, the music and the frame-rate choices, apart from any scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ResetAll.h"
#include "presentation/AudioDriver.h"
#include "presentation/FPSCounter.h"
#include "presentation/GraphicsSettings.h"
#include "presentation/UIDriver.h"

namespace dl {
namespace {

TEST(UIDriverMathTest, SmoothingClosesAFractionOfTheGapPerRefresh) {
    // TimeA 1/30 s at rate 5: one sixth of the gap per refresh.
    const float t = UIDriver::SmoothingFraction(1.0f / 30.0f, 5);
    EXPECT_FLOAT_EQ(t, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(UIDriver::Smooth(0, 60, t), 10);
    EXPECT_FLOAT_EQ(UIDriver::Smooth(10, 60, t), 10 + 50.0f / 6.0f);
    // From 0.2 s on the counter jumps straight to its target.
    for (float span : {0.2f, 0.25f, 3.0f}) {
        EXPECT_FLOAT_EQ(UIDriver::SmoothingFraction(span, 5), 1);
        EXPECT_FLOAT_EQ(UIDriver::Smooth(3, 1234, UIDriver::SmoothingFraction(span, 5)), 1234);
    }
    // A frozen game (TimeA 0) stands still.
    EXPECT_FLOAT_EQ(UIDriver::Smooth(7, 100, UIDriver::SmoothingFraction(0, 5)), 7);
}

TEST(UIDriverMathTest, BarValues) {
    EXPECT_FLOAT_EQ(UIDriver::BarValue(10, 10, UIDriver::kHealthBarSpan), 200);
    EXPECT_FLOAT_EQ(UIDriver::BarValue(25, 50, UIDriver::kShieldBarSpan), 200);
    EXPECT_FLOAT_EQ(UIDriver::BarValue(0.0625f, 10, 200), 1); // 1.25 -> 1
    EXPECT_FLOAT_EQ(UIDriver::BarValue(0.075f, 10, 200), 2);  // 1.5 -> 2
    EXPECT_FLOAT_EQ(UIDriver::BarValue(0.125f, 10, 200), 2);  // 2.5 -> 2
    EXPECT_FLOAT_EQ(UIDriver::BarValue(5, 0, 200), 0);        // no maximum: an empty bar
}

TEST(UIDriverMathTest, SafeAreaBandsOnTheReferenceHeight) {
    const struct {
        int height;
        Rect safe;
        float top, bottom;
    } cases[] = {
        {2960, {0, 0, 1440, 2960}, 40, 40},     // no notch: the minimum bands
        {2960, {0, 100, 1440, 2700}, 160, 100}, // a notch and a gesture bar
        {1480, {0, 50, 720, 1350}, 160, 100},   // the same at half the resolution
        {2160, {0, 10, 1080, 2140}, 40, 40},    // thin bands are raised to 40
        {0, {0, 0, 0, 0}, 40, 40},              // a display without a size
    };
    for (const auto& c : cases) {
        const auto insets = UIDriver::FitSafeArea(c.height, c.safe);
        EXPECT_FLOAT_EQ(insets.top, c.top) << c.height << " " << c.safe.height;
        EXPECT_FLOAT_EQ(insets.bottom, c.bottom) << c.height << " " << c.safe.height;
    }
}

TEST(AudioDriverMathTest, GameLayersFollowTheSpeedAboveBase) {
    const struct {
        float above, game1, game2, game3;
    } cases[] = {
        {0.0f, 1, 0, 0}, {1.2f, 1, 0.5f, 0}, {2.4f, 1, 1, 0},  {4.2f, 1, 1, 0.5f},
        {6.0f, 1, 1, 1}, {9.0f, 1, 1, 1},    {-1.0f, 1, 0, 0}, // below the base speed (a
                                                               // slow-down): only the first layer
    };
    for (const auto& c : cases) {
        const auto v = AudioDriver::Mix(0, 0, c.above);
        EXPECT_FLOAT_EQ(v.game1, c.game1) << c.above;
        EXPECT_FLOAT_EQ(v.game2, c.game2) << c.above;
        EXPECT_FLOAT_EQ(v.game3, c.game3) << c.above;
    }
    // The menu and dead volumes push every game layer down by their sum.
    const auto menu = AudioDriver::Mix(1, 0, 6);
    EXPECT_FLOAT_EQ(menu.menu, 1);
    EXPECT_FLOAT_EQ(menu.game1, 0);
    EXPECT_FLOAT_EQ(menu.game3, 0);
    const auto dying = AudioDriver::Mix(0, 0.25f, 1.2f);
    EXPECT_FLOAT_EQ(dying.dead, 0.25f);
    EXPECT_FLOAT_EQ(dying.game1, 0.75f);
    EXPECT_FLOAT_EQ(dying.game2, 0.25f);
    EXPECT_LT(dying.game3, 0); // silence once the source clamps
}

TEST(AudioDriverMathTest, FadesSnapToSilenceAndNeverOvershoot) {
    EXPECT_FLOAT_EQ(AudioDriver::Fade(1, 0, 0.02f), 0.9f);
    EXPECT_FLOAT_EQ(AudioDriver::Fade(0, 1, 0.02f), 0.1f);
    EXPECT_FLOAT_EQ(AudioDriver::Fade(0.0011f, 0, 0.02f), 0); // 0.00099 -> silence
    EXPECT_FLOAT_EQ(AudioDriver::Fade(0.5f, 1, 0), 0.5f);     // no time, no change
    // Long frames land on the target instead of swinging past it.
    float v = 0;
    for (int i = 0; i < 10; ++i)
        v = AudioDriver::Fade(v, 1, 0.5f);
    EXPECT_FLOAT_EQ(v, 1);
    EXPECT_FLOAT_EQ(AudioDriver::BoolToFloat(true), 1);
    EXPECT_FLOAT_EQ(AudioDriver::BoolToFloat(false), 0);
}

TEST(GraphicsSettingsMathTest, RefreshRateLists) {
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(60), (V{60, 30}));
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(90), (V{90, 45, 30}));
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(120), (V{120, 60, 40, 30}));
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(144), (V{144, 72, 48, 36}));
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(50), (V{50}));
    EXPECT_EQ(GraphicsSettings::BuildRefreshRates(0), (V{0}));
}

TEST(FPSCounterMathTest, LabelTexts) {
    LabelText text;
    FPSCounter::BuildLabel(text, 1.0f / 60.0f, 0);
    EXPECT_EQ(text.View(), "FPS: 60 / 0");
    FPSCounter::BuildLabel(text, 0.4f, 58); // 2.5 -> 2
    EXPECT_EQ(text.View(), "FPS: 2 / 58");
    FPSCounter::BuildLabel(text, 1.0f / 1024, 3);
    EXPECT_EQ(text.View(), "FPS: 1024 / 3");
    FPSCounter::BuildLabel(text, 0, 60);
    EXPECT_EQ(text.View(), "FPS: 0 / 60");
}

} // namespace
} // namespace dl
