// Opening addresses, input edges and the headless driver's touch phases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"

namespace dl {
namespace {

TEST(ApplicationTest, OnlyPlainHttpAddressesReachTheBrowser) {
    std::vector<std::string> opened;
    // This opener agrees to whatever reaches it, so a false from OpenURL comes from the check made
    // before it is called.
    Application::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    LogCapture log;
    struct Case {
        const char* url;
        bool accepted;
    };
    // The scheme is matched without regard to case, but a good scheme is not enough: a space or a
    // line break later in the address gets it refused too.
    const Case cases[] = {
        {"https://example.org/page?q=1", true},
        {"HTTP://example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/ --new-window", false},
        {"https://example.org/\n; rm -rf ~", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::OpenURL(c.url), c.accepted) << c.url;
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/page?q=1", "HTTP://example.org"}));
    EXPECT_EQ(log.Count("Refused to open an address that is not a plain http or https URL"), 5);
    // The opener is kept beyond this test and holds a reference to the local list, so it is taken
    // out before that list goes.
    Application::SetUrlOpener({});
}

TEST(ApplicationTest, ButtonEdgesAndTouchPhasesFollowTheScript) {
    Runtime rt;
    HeadlessDriver driver(rt);
    driver.SetButton("SlowDown", true);
    // 3 is the finger's id, not an index: as the sole touch it is read back with GetTouch(0).
    driver.TouchDown(3, {100, 200});
    driver.Step();
    EXPECT_TRUE(rt.Input().ButtonDown("SlowDown"));
    ASSERT_EQ(rt.Input().TouchCount(), 1);
    EXPECT_EQ(rt.Input().GetTouch(0).phase, TouchPhase::Began);
    driver.TouchMove(3, {150, 200});
    driver.Step();
    EXPECT_TRUE(rt.Input().Button("SlowDown"));
    EXPECT_FALSE(rt.Input().ButtonDown("SlowDown"));
    EXPECT_EQ(rt.Input().GetTouch(0).phase, TouchPhase::Moved);
    // 150 - 100 across, measured from where the finger was in the step before.
    EXPECT_EQ(rt.Input().GetTouch(0).deltaPosition, (Vec2{50, 0}));
    driver.SetButton("SlowDown", false);
    driver.TouchUp(3);
    driver.Step();
    EXPECT_TRUE(rt.Input().ButtonUp("SlowDown"));
    EXPECT_EQ(rt.Input().GetTouch(0).phase, TouchPhase::Ended);
    // A lifted finger is still listed in the frame that reports Ended and is gone one step later.
    driver.Step();
    EXPECT_EQ(rt.Input().TouchCount(), 0);
    EXPECT_EQ(rt.Input().Axis("Horizontal"), 0.0f);
}

} // namespace
} // namespace dl
