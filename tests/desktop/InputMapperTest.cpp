/*
 * Feeds hand-made device events to InputMapper and checks its two outlets: NextFrame, the input
 * state for one game step, and TakeActions, a queue of commands that reading empties. Held keys,
 * fingers, the stick and the chosen lane last from frame to frame, while a press shorter than a
 * frame is kept until the next NextFrame reports it. The order of Handle and NextFrame calls is
 * therefore part of what is tested. The fixtures at the end pass the frames to the runtime and
 * watch the ship's steering.
 */
#include "app/desktop/InputMapper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SceneFixture.h"
#include "core/GameFlow.h"
#include "core/ShipGlobals.h"
#include "ship/Ship.h"

namespace dl::desktop {
namespace {

using K = DeviceEvent::Kind;

DeviceEvent KeyEvent(DeviceKey key, bool down, bool repeat = false) {
    DeviceEvent e;
    e.kind = down ? K::KeyDown : K::KeyUp;
    e.key = key;
    e.repeat = repeat;
    return e;
}
// The position's unit depends on the kind: window points for the pointer, fractions of the window
// from 0 to 1 for a finger. Both have y growing downward.
DeviceEvent At(K kind, Vec2 p, std::int64_t finger = 0) {
    DeviceEvent e;
    e.kind = kind;
    e.position = p;
    e.finger = finger;
    return e;
}
DeviceEvent Pad(K kind, PadButton b = PadButton::Other, float value = 0) {
    DeviceEvent e;
    e.kind = kind;
    e.button = b;
    e.value = value;
    return e;
}

// A missing name has to fail the test here, since the 0 returned for it would pass for a centred
// axis.
float Axis(const InputFrame& f, std::string_view name) {
    for (const auto& [n, v] : f.axes)
        if (n == name)
            return v;
    ADD_FAILURE() << "no axis " << name;
    return 0;
}
bool Button(const InputFrame& f, std::string_view name) {
    for (const auto& [n, v] : f.buttons)
        if (n == name)
            return v;
    ADD_FAILURE() << "no button " << name;
    return false;
}

TEST(InputMapper, KeysHoldTheAxesTheGameReads) {
    struct Case {
        std::vector<DeviceKey> held;
        float horizontal, vertical;
        bool slow;
    };
    // The mapper is in its default mode, where a press moves a lane, so Left then Right goes to -1
    // and back to 0. Down gives a negative vertical axis and also presses SlowDown.
    const Case cases[] = {
        {{}, 0, 0, false},
        {{DeviceKey::Left}, -1, 0, false},
        {{DeviceKey::A}, -1, 0, false},
        {{DeviceKey::Right}, 1, 0, false},
        {{DeviceKey::D}, 1, 0, false},
        {{DeviceKey::Left, DeviceKey::Right}, 0, 0, false},
        {{DeviceKey::Up}, 0, 1, false},
        {{DeviceKey::W}, 0, 1, false},
        {{DeviceKey::Down}, 0, -1, true},
        {{DeviceKey::S}, 0, -1, true},
        {{DeviceKey::D, DeviceKey::W}, 1, 1, false},
    };
    for (const Case& c : cases) {
        // The lane outlives a frame, so a shared mapper would carry one case's steps into the
        // next.
        InputMapper m;
        for (DeviceKey k : c.held)
            m.Handle(KeyEvent(k, true));
        const InputFrame f = m.NextFrame();
        EXPECT_EQ(Axis(f, "Horizontal"), c.horizontal) << c.held.size();
        EXPECT_EQ(Axis(f, "Vertical"), c.vertical);
        EXPECT_EQ(Button(f, "SlowDown"), c.slow);
    }
}

TEST(InputMapper, ATapStepsOneLaneAndTheLaneHoldsAfterTheKeyIsUp) {
    InputMapper m;
    // Reads the axis after the key is up, so the value can come only from the remembered lane.
    auto tap = [&](DeviceKey k) {
        m.Handle(KeyEvent(k, true));
        m.Handle(KeyEvent(k, true, /*repeat=*/true)); // a held key's repeats step no further
        m.Handle(KeyEvent(k, false));
        return Axis(m.NextFrame(), "Horizontal");
    };
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 0);
    EXPECT_EQ(tap(DeviceKey::Right), 1);
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 1);
    // The lane is clamped, not just the axis. If this tap were counted as lane 2, the Left that
    // follows would give 1 instead of 0.
    EXPECT_EQ(tap(DeviceKey::D), 1); // the right edge holds
    EXPECT_EQ(tap(DeviceKey::Left), 0);
    EXPECT_EQ(tap(DeviceKey::A), -1);
    EXPECT_EQ(tap(DeviceKey::Left), -1);
    // The d-pad steps the same lane.
    m.Handle(Pad(K::PadButtonDown, PadButton::DpadRight));
    m.Handle(Pad(K::PadButtonUp, PadButton::DpadRight));
    // One step right from the left edge: -1 becomes 0.
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 0);
    EXPECT_EQ(m.KeyLane(), 0);
}

TEST(InputMapper, TwoKeysForOneDirectionReleaseIndependently) {
    InputMapper m;
    // With hold to steer the axis follows the keys that are down. In the default mode it would
    // stay at the lane after both releases, and this test could not see them.
    m.SetHoldToSteer(true);
    m.Handle(KeyEvent(DeviceKey::Left, true));
    m.Handle(KeyEvent(DeviceKey::A, true));
    m.Handle(KeyEvent(DeviceKey::Left, false));
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), -1); // A is still down
    m.Handle(KeyEvent(DeviceKey::A, false));
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 0);
}

TEST(InputMapper, ATapShorterThanAFrameStillPressesSlowDownForOneFrame) {
    InputMapper m;
    m.Handle(KeyEvent(DeviceKey::S, true));
    m.Handle(KeyEvent(DeviceKey::S, false));
    // The press is remembered until a frame has reported it, although the key is already up. The
    // next frame must be clear again, or one tap would count as two.
    EXPECT_TRUE(Button(m.NextFrame(), "SlowDown"));
    EXPECT_FALSE(Button(m.NextFrame(), "SlowDown"));
    // Gamepad B does the same.
    m.Handle(Pad(K::PadButtonDown, PadButton::B));
    m.Handle(Pad(K::PadButtonUp, PadButton::B));
    EXPECT_TRUE(Button(m.NextFrame(), "SlowDown"));
}

TEST(InputMapper, CommandKeysBecomeActionsOnceWithoutRepeats) {
    InputMapper m;
    for (DeviceKey k : {DeviceKey::Enter, DeviceKey::Space, DeviceKey::P, DeviceKey::R,
                        DeviceKey::X, DeviceKey::Q, DeviceKey::Escape}) {
        m.Handle(KeyEvent(k, true));
        m.Handle(KeyEvent(k, true, /*repeat=*/true));
        m.Handle(KeyEvent(k, false));
    }
    const std::vector<Action> expected = {Action::Start,  Action::Start, Action::Pause,
                                          Action::Resume, Action::Stop,  Action::Quit,
                                          Action::Back};
    // Seven keys pressed, repeated and released leave seven actions in the order of the presses,
    // so repeats and releases add none. Enter and Space share Start.
    EXPECT_EQ(m.TakeActions(), expected);
    EXPECT_TRUE(m.TakeActions().empty());
}

TEST(InputMapper, EscapeIsTheBackKeyEventOfTheFrame) {
    InputMapper m;
    m.Handle(KeyEvent(DeviceKey::Escape, true));
    m.Handle(KeyEvent(DeviceKey::Escape, false));
    const InputFrame f = m.NextFrame();
    // The press and the release both arrive, in order, although they fall within one frame. This
    // is separate from the Back action that the same key queues.
    ASSERT_EQ(f.keys.size(), 2u);
    EXPECT_EQ(f.keys[0].key, Key::Escape);
    EXPECT_TRUE(f.keys[0].down);
    EXPECT_FALSE(f.keys[1].down);
    EXPECT_TRUE(m.NextFrame().keys.empty()); // key events belong to one frame
}

TEST(InputMapper, PointerIsInRenderPixelsFromTheLowerLeft) {
    InputMapper m;
    // A high-density display: 640 x 360 points, 1280 x 720 pixels.
    m.SetViewport(640, 360, 1280, 720);
    // The scale is 1280 / 640 = 2, so (160, 90) becomes (320, 180) from the top left. Flipping y
    // in the render height gives 720 - 180 = 540.
    m.Handle(At(K::PointerMove, {160, 90}));
    InputFrame f = m.NextFrame();
    EXPECT_TRUE(f.pointerPresent);
    EXPECT_FLOAT_EQ(f.pointer.x, 320);
    EXPECT_FLOAT_EQ(f.pointer.y, 720 - 180);
    m.Handle(At(K::PointerLeave, {}));
    EXPECT_FALSE(m.NextFrame().pointerPresent);
}

TEST(InputMapper, AClickWithinOneFrameIsStillSeenAsPressed) {
    InputMapper m;
    m.SetViewport(100, 100, 100, 100);
    m.Handle(At(K::PointerDown, {10, 10}));
    m.Handle(At(K::PointerUp, {10, 10}));
    // As with keys, a press that is over before the frame is still reported once.
    EXPECT_TRUE(m.NextFrame().primaryButton);
    EXPECT_FALSE(m.NextFrame().primaryButton);
    m.Handle(At(K::PointerDown, {10, 10}));
    EXPECT_TRUE(m.NextFrame().primaryButton); // held
    EXPECT_TRUE(m.NextFrame().primaryButton);
}

TEST(InputMapper, ClicksAndTapsOnATargetBecomeItsAction) {
    InputMapper m;
    m.SetViewport(200, 100, 200, 100);
    // Target rectangles are in render pixels from the lower left, so events are converted before
    // the hit test. The finger at (0.9, 0.9) lands at x = 180 and y = 100 - 90 = 10, inside the
    // second rectangle.
    m.SetClickTargets({{{0, 0, 50, 50}, Action::Pause}, {{150, 0, 50, 50}, Action::SlowDown}});
    m.Handle(At(K::PointerDown, {25, 75}));       // lower left (y flipped): on Pause
    m.Handle(At(K::PointerDown, {100, 75}));      // between them: nothing
    m.Handle(At(K::FingerDown, {0.9f, 0.9f}, 7)); // lower right: on SlowDown
    const std::vector<Action> expected = {Action::Pause, Action::SlowDown};
    EXPECT_EQ(m.TakeActions(), expected);
}

TEST(InputMapper, TouchPhasesFollowTheFingerAsATouchScreenReportsThem) {
    InputMapper m;
    // Window and render sizes differ on purpose: a finger's fractions scale by the render size, so
    // 0.5 gives 500 and 250, not 50.
    m.SetViewport(100, 100, 1000, 500);
    m.Handle(At(K::FingerDown, {0.5f, 0.5f}, 42));
    InputFrame f = m.NextFrame();
    ASSERT_EQ(f.touches.size(), 1u);
    EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(f.touches[0].position.x, 500);
    EXPECT_FLOAT_EQ(f.touches[0].position.y, 250);

    EXPECT_EQ(m.NextFrame().touches.at(0).phase, TouchPhase::Stationary);
    m.Handle(At(K::FingerMove, {0.6f, 0.4f}, 42));
    f = m.NextFrame();
    EXPECT_EQ(f.touches.at(0).phase, TouchPhase::Moved);
    // The move is 0.1 of each side: 0.1 * 1000 = 100 across, and 0.1 * 500 = 50 with the sign
    // flipped, because a falling finger y means upward.
    EXPECT_FLOAT_EQ(f.touches[0].deltaPosition.x, 100);
    EXPECT_FLOAT_EQ(f.touches[0].deltaPosition.y, 50); // up the screen
    m.Handle(At(K::FingerUp, {0.6f, 0.4f}, 42));
    // A lifted finger stays in the list for one more frame to report its end, and is then dropped.
    EXPECT_EQ(m.NextFrame().touches.at(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(m.NextFrame().touches.empty());
}

TEST(InputMapper, AFingerThatComesAndGoesBetweenFramesIsReportedAsBegunThenEnded) {
    // A quick second-finger tap is a slow-down: it must not be lost.
    InputMapper m;
    m.Handle(At(K::FingerDown, {0.2f, 0.2f}, 1));
    m.Handle(At(K::FingerUp, {0.2f, 0.2f}, 1));
    // A touch carries one phase per frame, so the end waits for the frame after the beginning.
    // Reporting just the latest phase would hide the tap's start.
    EXPECT_EQ(m.NextFrame().touches.at(0).phase, TouchPhase::Began);
    EXPECT_EQ(m.NextFrame().touches.at(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(m.NextFrame().touches.empty());
}

TEST(InputMapper, FingersGetSmallIdsThatAreReusedOnceFree) {
    InputMapper m;
    m.Handle(At(K::FingerDown, {0.1f, 0.1f}, 1000));
    m.Handle(At(K::FingerDown, {0.2f, 0.2f}, 2000));
    InputFrame f = m.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    EXPECT_EQ(f.touches[0].fingerId, 0);
    EXPECT_EQ(f.touches[1].fingerId, 1);
    // The frame taken next reports this finger's end, after which id 0 is free again.
    m.Handle(At(K::FingerUp, {}, 1000));
    (void)m.NextFrame();
    m.Handle(At(K::FingerDown, {0.3f, 0.3f}, 3000));
    f = m.NextFrame();
    ASSERT_EQ(f.touches.size(), 2u);
    // The new finger takes the free id 0 but stands second in the list, behind the finger that
    // kept id 1. The index in touches is therefore not the finger's id.
    EXPECT_EQ(f.touches[1].fingerId, 0);
}

TEST(InputMapper, TheStickSteersPastItsDeadZoneAndUpIsPositive) {
    struct Case {
        float x, y, horizontal, vertical;
    };
    // The values fit a dead zone of 0.25 with the rest stretched to the full range: (0.625 - 0.25)
    // / 0.75 = 0.5. The stick's y is positive downward and gets flipped, a NaN reads as centred,
    // and a 3 is clamped to 1.
    const Case cases[] = {
        {0.1f, -0.2f, 0, 0}, {1, 0, 1, 0},         {-1, 0, -1, 0},           {0, -1, 0, 1},
        {0, 1, 0, -1},       {0.625f, 0, 0.5f, 0}, {std::nanf(""), 0, 0, 0}, {3, 0, 1, 0}};
    for (const Case& c : cases) {
        InputMapper m;
        m.Handle(Pad(K::PadAxisX, PadButton::Other, c.x));
        m.Handle(Pad(K::PadAxisY, PadButton::Other, c.y));
        const InputFrame f = m.NextFrame();
        EXPECT_FLOAT_EQ(Axis(f, "Horizontal"), c.horizontal) << c.x;
        EXPECT_FLOAT_EQ(Axis(f, "Vertical"), c.vertical) << c.y;
    }
}

TEST(InputMapper, ARestingStickDoesNotCancelAKeyAndAPadGoingAwayLetsGo) {
    InputMapper m;
    m.SetHoldToSteer(true);
    // Inside the dead zone, so the stick adds nothing and must not override the key pressed next.
    m.Handle(Pad(K::PadAxisX, PadButton::Other, 0.05f));
    m.Handle(KeyEvent(DeviceKey::Left, true));
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), -1);
    m.Handle(KeyEvent(DeviceKey::Left, false));
    m.Handle(Pad(K::PadButtonDown, PadButton::DpadRight));
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 1);
    // No button release is sent for the d-pad, so the removal itself has to let go of it.
    // Otherwise the ship would keep steering right with no pad left to stop it.
    m.Handle(Pad(K::PadRemoved));
    EXPECT_EQ(Axis(m.NextFrame(), "Horizontal"), 0);
}

TEST(InputMapper, LosingFocusLetsGoOfEveryKeyWithTheirReleases) {
    InputMapper m;
    m.SetHoldToSteer(true);
    m.Handle(KeyEvent(DeviceKey::Right, true));
    m.Handle(KeyEvent(DeviceKey::S, true));
    (void)m.NextFrame();
    // The frame before this one has used up the two presses, so the key events that follow can
    // only be the releases made here. They let code that tracks key events see both keys come up.
    m.ReleaseAll();
    const InputFrame f = m.NextFrame();
    EXPECT_EQ(Axis(f, "Horizontal"), 0);
    EXPECT_FALSE(Button(f, "SlowDown"));
    ASSERT_EQ(f.keys.size(), 2u);
    EXPECT_FALSE(f.keys[0].down);
    EXPECT_FALSE(f.keys[1].down);
}

// The mapped frames drive the game's own steering, as in the window.

class MappedSteering : public SceneTest {
protected:
    // The scene takes two steps before the game starts and half a second (30 steps) after it, so
    // the tests begin in a running game. The mapper feeds these steps too, which keeps its frames
    // and the game's in step.
    void SetUp() override {
        m.SetViewport(1280, 720, 1280, 720);
        step(2);
        scene.flow->StartGame();
        step(30);
    }
    // Takes exactly one mapped frame per game step. A one-frame press therefore reaches one step,
    // and taking extra frames would lose it.
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            const InputFrame f = m.NextFrame();
            rt.Step(1.0f / 60.0f, &f);
        }
    }
    InputMapper m;
};

TEST_F(MappedSteering, ATapMovesTheShipOneLaneAndItStaysThere) {
    // One lane per tap: the ship stays in the lane the tap sent it to.
    m.Handle(KeyEvent(DeviceKey::Right, true));
    step(1);
    m.Handle(KeyEvent(DeviceKey::Right, false));
    step(60);
    EXPECT_FLOAT_EQ(ShipGlobals::shipMoveTarget, 1);
    EXPECT_NEAR(scene.ship->shipPositionX, 1, 0.05);
    // Pressed and released with no step between: the lane still moves from 1 to 0, so steering
    // does not depend on a frame seeing the key down.
    m.Handle(KeyEvent(DeviceKey::Left, true));
    m.Handle(KeyEvent(DeviceKey::Left, false));
    step(60);
    EXPECT_NEAR(scene.ship->shipPositionX, 0, 0.05);
}

TEST_F(MappedSteering, HoldToSteerMovesOnlyWhileHeldAndSlowDownSpendsACharge) {
    m.SetHoldToSteer(true);
    m.Handle(KeyEvent(DeviceKey::Right, true));
    step(60);
    EXPECT_NEAR(scene.ship->shipPositionX, 1, 0.05);
    m.Handle(KeyEvent(DeviceKey::Right, false));
    // Unlike the lane mode, the release brings the ship back to the middle.
    step(60);
    EXPECT_NEAR(scene.ship->shipPositionX, 0, 0.05);

    ShipGlobals::slowdownCount = 1;
    m.Handle(KeyEvent(DeviceKey::S, true));
    m.Handle(KeyEvent(DeviceKey::S, false));
    // The tap was over before the first of these steps, so the charge is spent only because the
    // mapper holds the press for the next frame.
    step(2);
    EXPECT_EQ(ShipGlobals::slowdownCount, 0);
}

class MouseSteering : public SceneTest {};

TEST_F(MouseSteering, TheMouseSteersAcrossTheMiddleTwoThirdsOfTheWindow) {
    InputMapper m;
    m.SetViewport(1280, 720, 1280, 720);
    const InputFrame none = m.NextFrame();
    rt.Step(1.0f / 60.0f, &none);
    scene.flow->StartGame();
    // The middle two thirds run from 213.3 to 1066.7 of 1280. Their right end should give the full
    // target of 1.
    m.Handle(At(K::PointerMove, {1280.0f * 5 / 6, 300})); // the start of the right sixth
    // The pointer moved once, but its position stays in each following frame, so the steering
    // keeps receiving it for all 40 steps.
    for (int i = 0; i < 40; ++i) {
        const InputFrame f = m.NextFrame();
        rt.Step(1.0f / 60.0f, &f);
    }
    EXPECT_NEAR(ShipGlobals::shipMoveTarget, 1, 1e-4);
}

} // namespace
} // namespace dl::desktop
