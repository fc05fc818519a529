/*
 * Checks the arithmetic behind the picture and its timing, without opening a window. The camera
 * tests project known points of the track onto a 1280 by 720 picture, where y grows upwards, and
 * compare where they land. The matrix tests look at the edges of clip space, and the pacing tests
 * turn display settings and elapsed times into a swap interval, a shortest frame time and a step
 * for the runtime.
 */
#include "app/desktop/View.h"

#include <gtest/gtest.h>

#include "app/desktop/FramePacing.h"

namespace dl::desktop {
namespace {

constexpr float kW = 1280, kH = 720;

// For points that must be visible: a point without a place on the screen fails the test but still
// returns a default Vec2, so the caller runs on.
Vec2 Project(const Camera& c, Vec3 p) {
    const auto s = ProjectToScreen(c.ViewProjection(kW / kH), p, kW, kH);
    EXPECT_TRUE(s.has_value());
    return s.value_or(Vec2{});
}

TEST(ChaseCamera, LanesReadLeftToRightAndTheTrackRunsUpThePicture) {
    const Camera c = ChaseCamera(0);
    const Vec2 left = Project(c, {-1, 0, 10}), middle = Project(c, {0, 0, 10}),
               right = Project(c, {1, 0, 10});
    EXPECT_NEAR(middle.x, kW / 2, 0.5f);
    EXPECT_LT(left.x, middle.x);
    EXPECT_GT(right.x, middle.x);
    EXPECT_NEAR(middle.x - left.x, right.x - middle.x, 0.5f);
    // Further ahead is higher up the picture and closer to the middle.
    const Vec2 far = Project(c, {1, 0, 40});
    EXPECT_GT(far.y, right.y);
    EXPECT_LT(far.x - kW / 2, right.x - kW / 2);
}

TEST(ChaseCamera, TheShipSitsLowInThePictureWithTheTrackAheadAboveIt) {
    // The camera is rebuilt for each ship position, so the limits hold in the side lanes too:
    // between 108 and 324 of 720 for the ship, above 360 for the track 30 ahead.
    for (float x : {-1.0f, 0.0f, 1.0f}) {
        const Camera c = ChaseCamera(x);
        const Vec2 ship = Project(c, {x, 0, 0});
        EXPECT_GT(ship.x, 0);
        EXPECT_LT(ship.x, kW);
        // Below the middle, but clear of the keys line and the corner buttons' lower edge.
        EXPECT_GT(ship.y, kH * 0.15f) << x;
        EXPECT_LT(ship.y, kH * 0.45f) << x;
        EXPECT_GT(Project(c, {x, 0, 30}).y, kH * 0.5f);
    }
}

TEST(ChaseCamera, APointBehindTheCameraHasNoPlaceOnTheScreen) {
    const Camera c = ChaseCamera(0);
    // Calls ProjectToScreen directly because Project would report the empty result as a failure.
    // Dividing by a negative w would otherwise mirror the point back into the picture.
    EXPECT_FALSE(ProjectToScreen(c.ViewProjection(kW / kH), {0, 0, -20}, kW, kH).has_value());
}

TEST(Matrices, OrthoMapsTheScreenOntoClipSpaceAndIdentityKeepsPoints) {
    const Mat4 o = Ortho(0, kW, 0, kH);
    const Vec4 corner = Transform(o, {kW, kH, 0, 1});
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, 1);
    const Vec4 origin = Transform(o, {0, 0, 0, 1});
    EXPECT_FLOAT_EQ(origin.x, -1);
    EXPECT_FLOAT_EQ(origin.y, -1);
    const Mat4 same = o * Mat4::Identity();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(same.m[i], o.m[i]);
}

TEST(Matrices, PerspectivePutsTheNearAndFarPlanesAtTheEdgesOfDepth) {
    // The view looks down negative z, hence the minus signs; after division by w, depth runs from
    // -1 at the near plane to 1 at the far one.
    const Mat4 p = Perspective(60, 16.0f / 9, 0.5f, 100);
    const Vec4 nearPoint = Transform(p, {0, 0, -0.5f, 1});
    const Vec4 farPoint = Transform(p, {0, 0, -100, 1});
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1, 1e-5);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1, 1e-4);
}

TEST(FramePacing, TheGamesDisplaySettingsChooseTheSwapIntervalOrACap) {
    struct Case {
        int vSync, target;
        int interval;
        double minFrame;
    };
    // A vSync count wins over a target rate, as in {2, 30}. With a count of 0, a target of 30
    // turns swapping off and caps the frame at 1/30 s, while -1 or 0 falls back to an interval of
    // 1. A count of 9 is limited to 4.
    const Case cases[] = {{0, -1, 1, 0},        {1, -1, 1, 0}, {2, 30, 2, 0},
                          {0, 30, 0, 1.0 / 30}, {0, 0, 1, 0},  {9, -1, 4, 0}};
    for (const Case& c : cases) {
        DisplayState d;
        d.vSyncCount = c.vSync;
        d.targetFrameRate = c.target;
        const Pacing p = PacingFor(d);
        EXPECT_EQ(p.swapInterval, c.interval) << c.vSync << " " << c.target;
        EXPECT_DOUBLE_EQ(p.minFrame, c.minFrame) << c.vSync << " " << c.target;
    }
}

TEST(FramePacing, WithoutSwapControlTheWindowSleepsToTheRefreshRate) {
    // The interval becomes a sleep: intervals divided by refresh rate, so 2 at an unknown rate
    // gives 2/60 s.
    EXPECT_DOUBLE_EQ(WithoutSwapControl({1, 0}, 120).minFrame, 1.0 / 120);
    EXPECT_DOUBLE_EQ(WithoutSwapControl({2, 0}, 0).minFrame, 2.0 / 60); // unknown: 60 Hz
    EXPECT_EQ(WithoutSwapControl({1, 0}, 60).swapInterval, 0);
    // A cap already asked for stays.
    EXPECT_DOUBLE_EQ(WithoutSwapControl({0, 0.05}, 60).minFrame, 0.05);
}

TEST(FramePacing, TheRuntimeNeverGetsANegativeOrHugeStep) {
    EXPECT_FLOAT_EQ(FrameStep(1.0 / 60), 1.0f / 60);
    EXPECT_FLOAT_EQ(FrameStep(2.5), kMaxFrameStep);
    EXPECT_FLOAT_EQ(FrameStep(-1), 0);
    // NaN compares false with every bound, so a plain clamp may let it through; it has to come out
    // as 0.
    EXPECT_FLOAT_EQ(FrameStep(std::nan("")), 0);
}

} // namespace
} // namespace dl::desktop
