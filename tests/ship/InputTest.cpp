// The steering input and the swipe detector: touch, pointer and axis mapping, the on-screen
// buttons, second-finger, button and swipe slow-downs, and what happens outside play.
#include <cmath>

#include "common/TrackFixture.h"

namespace dl::testing {
namespace {

using Method = InputSystem::InputMethod;

// Drives the steering input and the swipe detector with simulated fingers, a pointer, axes and a
// button, then reads the ship's target and the slow-down charges that result. SetUp fixes the
// screen height before the first frame, because the button corners and the swipe threshold are in
// pixels. It then starts a run, since outside play the input is ignored. Input set on the driver
// takes effect at the next Step, so the tests alternate between the two. Charges start at 10, and
// Spent turns the shared counter into a difference and refills it.
class InputTest : public ShipTest {
protected:
    void SetUp() override {
        rt.Display().screenHeight = rt.Display().renderHeight = 2400;
        driver.Step(); // Start hooks; the button corners are ready at the end of this frame
        flow->StartGame();
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 0; // nothing comes near
        ShipGlobals::slowdownCount = 10;
    }
    // Charges spent since the last call.
    int Spent() {
        const int spent = 10 - ShipGlobals::slowdownCount;
        ShipGlobals::slowdownCount = 10;
        return spent;
    }
    static float Target() { return ShipGlobals::shipMoveTarget; }
};

// Corners are stored as left, bottom, right, top in pixels. At half the rendering size they halve
// too, so 40, 100, 240, 250 becomes 20, 50, 120, 125.
TEST_F(InputTest, ButtonCornersComeFromTheLayoutAndFollowTheRenderingSize) {
    EXPECT_EQ((std::array<float, 4>{40, 100, 240, 250}), input->button1Corners);
    EXPECT_EQ((std::array<float, 4>{840, 100, 1040, 250}), input->button2Corners);
    EXPECT_FALSE(input->IsOnButtons({40, 150})) << "strictly inside";
    EXPECT_TRUE(input->IsOnButtons({41, 150}));
    EXPECT_TRUE(input->IsOnButtons({1000, 249}));
    EXPECT_FALSE(input->IsOnButtons({540, 150}));

    rt.Display().renderWidth = 540; // render scale 0.5
    rt.Display().renderHeight = 1200;
    driver.Step();
    EXPECT_EQ((Vec2{540, 1200}), input->renderResolution);
    EXPECT_EQ((std::array<float, 4>{20, 50, 120, 125}), input->button1Corners);
}

// On the 1080 pixel width the target is the distance from the centre divided by 360, limited to -1
// and 1. For example, x = 720 gives 180 / 360 = 0.5, while x = 100 gives -1.22 and is cut to -1.
TEST_F(InputTest, ATouchMapsTheMiddleTwoThirdsOntoTheTrack) {
    struct Case {
        float x, target;
    };
    for (const Case& c : {Case{540, 0}, Case{360, -0.5f}, Case{180, -1}, Case{100, -1},
                          Case{900, 1}, Case{1080, 1}, Case{720, 0.5f}}) {
        SCOPED_TRACE(c.x);
        driver.TouchDown(0, {c.x, 1000});
        driver.Step();
        EXPECT_NEAR(c.target, Target(), 1e-5f);
        EXPECT_EQ(Method::touch, input->currentInput);
        driver.TouchMove(0, {540, 1000});
        driver.Step();
        EXPECT_NEAR(0, Target(), 1e-5f) << "the held finger keeps steering";
        // The finger jumps back to the case's x in the same frame as it lifts. If that frame still
        // steered, the target would leave 0 again in the cases away from the centre.
        driver.TouchMove(0, {c.x, 1000});
        driver.TouchUp(0);
        driver.Step();
        driver.Step();
        EXPECT_NEAR(0, Target(), 1e-5f) << "a lifting finger does not steer; the target stays";
    }
}

TEST_F(InputTest, AFingerOnAnOnScreenButtonNeitherSteersNorSwitches) {
    // A target of 0.3 is not what x = 100 would give (-1), so a steering touch would show.
    ShipGlobals::shipMoveTarget = 0.3f;
    driver.TouchDown(0, {100, 150}); // button 1
    driver.Step();
    EXPECT_FLOAT_EQ(0.3f, Target());
    EXPECT_EQ(Method::mouse, input->currentInput);
    EXPECT_FALSE(input->shipFolowsTouch);
    driver.TouchUp(0);
    driver.Step();

    driver.TouchDown(0, {900, 1000}); // in touch mode now
    driver.Step();
    driver.TouchUp(0);
    driver.Step();
    // A touch belongs to the place where it began. Sliding to x = 100 would steer to -1 if the
    // finger were judged by its present position.
    driver.TouchDown(0, {1000, 200}); // button 2, then sliding off it
    driver.Step();
    driver.TouchMove(0, {100, 1000});
    driver.Step();
    EXPECT_FLOAT_EQ(1, Target()) << "still where the last steering touch left it";
    EXPECT_FLOAT_EQ(1, input->axisX);
    EXPECT_EQ(Method::touch, input->currentInput);
}

// The second finger has to start strictly above the buttons' lower edge at y = 100 and outside
// both buttons. That is why y = 100 spends nothing and y = 101 spends one charge.
TEST_F(InputTest, ASecondFingerSlowsDownOnceAboveTheButtonsAndOffThem) {
    driver.TouchDown(0, {540, 1000}); // the steering finger stays down throughout
    driver.Step();
    struct Case {
        const char* name;
        Vec2 at;
        int spent;
    };
    const Case cases[] = {{"on button 1", {100, 150}, 0},
                          {"on button 2", {900, 200}, 0},
                          {"level with the buttons' lower edge", {540, 100}, 0},
                          {"below it", {540, 50}, 0},
                          {"just above it", {540, 101}, 1},
                          {"high up", {300, 2000}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called only to refill the counter, so that a charge spent earlier is not counted in this
        // case.
        Spent();
        driver.TouchDown(1, c.at);
        driver.Step();
        driver.Run(5); // held: only its first frame counts
        EXPECT_EQ(c.spent, Spent());
        driver.TouchUp(1);
        driver.Step();
        EXPECT_NEAR(0, Target(), 1e-5f) << "the second finger never steers";
    }
}

TEST_F(InputTest, AxesSteerUnclampedAndOnlyAChangeSwitchesToThem) {
    driver.SetAxis("Horizontal", 0.5f);
    driver.Step();
    EXPECT_FLOAT_EQ(0.5f, Target());
    EXPECT_EQ(Method::other, input->currentInput);
    // With both axes held, the target is 0.5 / (1 + 1) = 0.25.
    driver.SetAxis("Vertical", 1.0f);
    driver.Step();
    EXPECT_FLOAT_EQ(0.25f, Target()) << "H / (V + 1)";

    driver.TouchDown(0, {900, 1000});
    driver.Step();
    // The axes still hold 0.5 and 1 after the lift. Only a change in their result may take over,
    // so the touch target of 1 has to survive the next frames.
    driver.TouchUp(0);
    driver.Run(3);
    EXPECT_EQ(Method::touch, input->currentInput) << "held axes do not take over again";
    EXPECT_FLOAT_EQ(1, Target());

    driver.SetAxis("Vertical", 0.0f);
    driver.SetAxis("Horizontal", -3.0f);
    driver.Step();
    EXPECT_EQ(Method::other, input->currentInput);
    EXPECT_FLOAT_EQ(-3.0f, Target()) << "axis targets are not clamped";
}

// At V = -1 the divisor V + 1 is zero: 0.5 / 0 is infinite and 0 / 0 is not a number. Neither may
// reach the target, the stored axis value or the ship's position.
TEST_F(InputTest, AVerticalAxisAtMinusOneNeverSendsAnUnusableTarget) {
    struct Case {
        const char* name;
        float h;
    };
    for (const Case& c : {Case{"infinite", 0.5f}, Case{"undefined", 0.0f}}) {
        SCOPED_TRACE(c.name);
        // From axis steering: the target and the method stay.
        driver.SetAxis("Vertical", 0.0f);
        driver.SetAxis("Horizontal", 0.4f);
        driver.Step();
        ASSERT_EQ(Method::other, input->currentInput);
        driver.SetAxis("Horizontal", c.h);
        driver.SetAxis("Vertical", -1.0f);
        driver.Run(3);
        EXPECT_FLOAT_EQ(0.4f, Target());
        EXPECT_FLOAT_EQ(0.4f, input->axisX);
        EXPECT_EQ(Method::other, input->currentInput);
        // The remembered value matters as well: NaN is unequal to everything, itself included, so
        // a comparison with it would report a change every time.
        EXPECT_TRUE(std::isfinite(input->lastInputAxisX));

        // From touch steering: the finger keeps its say.
        driver.SetAxis("Vertical", 0.0f);
        driver.SetAxis("Horizontal", 0.0f);
        driver.TouchDown(0, {180, 1000});
        driver.Step();
        driver.SetAxis("Horizontal", c.h);
        driver.SetAxis("Vertical", -1.0f);
        driver.Run(3);
        EXPECT_EQ(Method::touch, input->currentInput);
        EXPECT_FLOAT_EQ(-1, Target());
        driver.TouchUp(0);
        driver.Step();
        // With the finger gone, the ship keeps moving for ten frames. A NaN would stay in the
        // position once added, so a single bad frame would be visible here.
        for (int i = 0; i < 10; ++i) {
            driver.Step();
            EXPECT_TRUE(std::isfinite(ship->shipPositionX));
        }
    }
}

// The method starts as mouse even without a pointer. Once touch has taken over, only a new click
// off the buttons brings the pointer back; moving it or clicking on a button does not.
TEST_F(InputTest, ThePointerSteersContinuouslyAndClicksOnButtonsStayWithThem) {
    driver.Run(3); // a touch screen: no pointer at all
    EXPECT_EQ(Method::mouse, input->currentInput);
    EXPECT_FLOAT_EQ(0, Target()) << "no pointer, nothing to steer by";
    driver.TouchDown(0, {180, 1000}); // touch mode, target -1
    driver.Step();
    driver.TouchUp(0);
    driver.Step();
    driver.SetPointer({900, 1000}, false);
    driver.Step();
    EXPECT_FLOAT_EQ(-1, Target()) << "moving the pointer does not switch";
    driver.SetPointer({100, 150}, true); // a click on button 1
    driver.Step();
    EXPECT_EQ(Method::touch, input->currentInput);
    // Releasing the pointer first makes the next press a new click instead of the continuation of
    // the one on the button.
    driver.SetPointer({720, 1000}, false);
    driver.Step();
    driver.SetPointer({720, 1000}, true); // a click off the buttons
    driver.Step();
    EXPECT_EQ(Method::mouse, input->currentInput);
    EXPECT_NEAR(0.5f, Target(), 1e-5f);
    driver.SetPointer({900, 1000}, true); // held, moved: steers without a new click
    driver.Step();
    EXPECT_NEAR(1, Target(), 1e-5f);
}

// The press counts, not the holding: five frames held cost one charge, and a second charge needs a
// release in between.
TEST_F(InputTest, TheSlowDownButtonSpendsOneChargePerPress) {
    driver.SetButton("SlowDown", true);
    driver.Run(5);
    EXPECT_EQ(1, Spent());
    driver.SetButton("SlowDown", false);
    driver.Step();
    driver.SetButton("SlowDown", true);
    driver.Step();
    EXPECT_EQ(1, Spent());
}

// Every kind of input is applied at once during a pause, so a path that skips the in-play check
// would move the target from 0.2 or spend a charge.
TEST_F(InputTest, OutsidePlayNothingSteersOrSlowsDown) {
    flow->PauseGame();
    ShipGlobals::shipMoveTarget = 0.2f;
    driver.TouchDown(0, {900, 1000});
    driver.TouchDown(1, {300, 2000});
    driver.SetAxis("Horizontal", 1.0f);
    driver.SetPointer({100, 1000}, true);
    driver.SetButton("SlowDown", true);
    driver.Run(3);
    EXPECT_FLOAT_EQ(0.2f, Target());
    EXPECT_FALSE(input->inGame);
    EXPECT_EQ(0, Spent());
    // The move from y = 1000 to 100 covers 900 pixels, well past the swipe threshold of 480, so
    // only the pause holds it back.
    driver.TouchMove(0, {900, 100}); // a swipe down
    driver.Step();
    EXPECT_EQ(0, Spent());
}

// Inherits the 2400 pixel screen and the running game, which the threshold and the charges depend
// on.
class SwipeTest : public InputTest {};

// A counted swipe moves the start to the current point, and so does moving up. From 1800, the move
// to 1400 is only 400 down; measured from the first start at 2200 it would be 800 and would count.
TEST_F(SwipeTest, EachStretchDownPastTheThresholdSlowsDownOnce) {
    EXPECT_FLOAT_EQ(480, swipe->SWIPE_THRESHOLD) << "20 % of 2400 pixels";
    struct Move {
        float y;
        int spent;
    };
    driver.TouchDown(0, {540, 2200});
    driver.Step();
    // Down 490: once; down 490 more: again; up: only a new start; down 400: not enough.
    for (const Move& m : {Move{1710, 1}, Move{1220, 1}, Move{1800, 0}, Move{1400, 0}}) {
        SCOPED_TRACE(m.y);
        driver.TouchMove(0, {540, m.y});
        driver.Step();
        EXPECT_EQ(m.spent, Spent());
    }
    EXPECT_EQ(2, log.Count("Swipe Down"));
    // This last move is just 100 pixels, but distance adds up from the start at 1800, so the lift
    // finds 500.
    driver.TouchMove(0, {540, 1300});
    driver.TouchUp(0); // the lift is judged too: 500 below the start
    driver.Step();
    EXPECT_EQ(1, Spent());
}

// The finger falls 1500 pixels in three moves of 500, each enough for a swipe when judged during
// the move. Judged on release, the whole distance counts once.
TEST_F(SwipeTest, JudgedOnlyOnReleaseItSlowsDownAtMostOncePerTouch) {
    swipe->detectSwipeOnlyAfterRelease = true;
    driver.TouchDown(0, {540, 2200});
    driver.Step();
    for (float y : {1700.0f, 1200.0f, 700.0f}) {
        driver.TouchMove(0, {540, y});
        driver.Step();
    }
    EXPECT_EQ(0, Spent());
    driver.TouchUp(0);
    driver.Step();
    EXPECT_EQ(1, Spent());
}

} // namespace
} // namespace dl::testing
