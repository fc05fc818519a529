// Every screen of the scene's menu state machine, laid out at the sizes the game is played at:
// phone portrait (with and without a notch), and landscape monitors. What the interface draws
// there must read: no two labels on top of each other, every label inside the picture and
// inside the control it belongs to, and the on-screen touch buttons clear of the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/desktop/FontFinder.h"
#include "app/desktop/GlyphAtlas.h"
#include "app/desktop/InterfaceView.h"
#include "app/desktop/View.h"
#include "app/desktop/WorldView.h"
#include "common/ResetGlobals.h"
#include "core/GameFlow.h"
#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/Files.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/ScreenRect.h"
#include "platform/ScrollSnap.h"
#include "platform/StateMachine.h"
#include "platform/TextLabel.h"
#include "progression/ShopItemUpgrades.h"
#include "scene/MainScene.h"
#include "ship/InputSystem.h"
#include "support/TempDir.h"

namespace dl::desktop {
namespace {

struct Size {
    int width, height;
    float notch; // pixels of the top band outside the safe area
    const char* name;
};

constexpr Size kSizes[] = {
    {720, 1280, 0, "720x1280"}, {1080, 1920, 0, "1080x1920"}, {1080, 2400, 110, "1080x2400 notch"},
    {1280, 720, 0, "1280x720"}, {1920, 1080, 0, "1920x1080"},
};

float Overlap(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool Inside(const Rect& in, const Rect& out) {
    constexpr float kSlack = 0.5f;
    return in.x >= out.x - kSlack && in.y >= out.y - kSlack &&
           in.x + in.width <= out.x + out.width + kSlack &&
           in.y + in.height <= out.y + out.height + kSlack;
}

// The ship's box on the screen, from its model's drawn box at a lane.
Rect ShipOnScreen(const WorldItem& ship, float lane, float w, float h) {
    const Camera camera = ChaseCamera(lane, w / h);
    const Mat4 vp = camera.ViewProjection(w / h);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{lane + ((corner & 1) ? ship.box.half.x : -ship.box.half.x),
                     ship.box.center.y + ((corner & 2) ? ship.box.half.y : -ship.box.half.y),
                     ship.box.center.z + ((corner & 4) ? ship.box.half.z : -ship.box.half.z)};
        if (const auto s = ProjectToScreen(vp, p, w, h)) {
            x0 = std::min(x0, s->x);
            y0 = std::min(y0, s->y);
            x1 = std::max(x1, s->x);
            y1 = std::max(y1, s->y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

class LayoutTest : public ::testing::TestWithParam<Size> {
protected:
    LayoutTest() {
        testing::ResetGlobals();
        files::SetDataFolder(dir.Path());
        std::string error;
        fontOk = atlas.Open(FindInterfaceFont(), error);
        const Size s = GetParam();
        DisplayState& d = rt.Display();
        d.screenWidth = d.renderWidth = s.width;
        d.screenHeight = d.renderHeight = s.height;
        d.safeArea = {0, 0, static_cast<float>(s.width), s.height - s.notch};
        rt.Rand().Seed(3);
        main = scene::BuildMainScene(rt);
        scene = main.run;
    }
    ~LayoutTest() override {
        files::SetDataFolder("");
        testing::ResetGlobals();
    }

    // Every rule on what is drawn now; `where` names the screen in the failures.
    void CheckScreen(const std::string& where) {
        ui.Build(rt);
        const Size s = GetParam();
        const Rect screen{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
        std::vector<const UiElement*> texts;
        for (const UiElement& e : ui.Elements())
            if (e.kind == UiElement::Kind::Text)
                texts.push_back(&e);
        for (const UiElement* t : texts) {
            const std::string label = where + ": \"" + t->text + "\"";
            EXPECT_TRUE(Inside(t->textRect, screen)) << label << " leaves the picture";
            if (t->control) {
                EXPECT_TRUE(Inside(t->textRect, t->controlRect)) << label << " leaves its control";
            }
            for (const UiElement* other : texts) {
                if (other < t) {
                    EXPECT_LT(Overlap(t->textRect, other->textRect), 1.0f)
                        << label << " overlaps \"" << other->text << "\"";
                }
            }
        }
        ++screensChecked;
    }

    test::TempDir dir;
    LogCapture log;
    Runtime rt;
    HeadlessDriver driver{rt, 1.0f / 60.0f};
    scene::MainScene main;
    scene::RunScene scene;
    GlyphAtlas atlas;
    bool fontOk = false;
    InterfaceView ui{atlas};
    int screensChecked = 0;
};

TEST_P(LayoutTest, EveryScreenOfTheMenuMachineReads) {
    ASSERT_TRUE(fontOk) << "no interface font (fonts-dejavu-core)";
    driver.RunFor(1.0f); // past the start-up cover
    CheckScreen("start");
    ASSERT_NE(scene.menu, nullptr);
    const int layers = scene.menu->LayerCount();
    ASSERT_GT(layers, 0);
    // Each state of the base layer, as the scene's components show it once it is entered.
    const auto graph = scene::MenuGraph();
    ASSERT_FALSE(graph->layers.empty());
    const std::vector<std::string> states = graph->layers[0].states;
    EXPECT_GE(states.size(), 5u);
    for (const std::string& state : states) {
        scene.menu->Play(state, 0);
        if (!scene.menu->IsInState(state, 0))
            continue; // a screen this scene does not have
        driver.RunFor(0.6f);
        CheckScreen(std::string(GetParam().name) + " " + state);
    }
    EXPECT_GE(screensChecked, 2);
}

// The upgrade row is a scroll view one page wide: the pages beside it are neither drawn nor
// reachable, whether by the keys or by a press where they would lie.
TEST_P(LayoutTest, TheShipMenuShowsOneUpgradePageAtATime) {
    ASSERT_TRUE(fontOk);
    driver.RunFor(1.0f);
    scene.menu->Play(MenuNames::ShipMenuState, 0);
    driver.RunFor(0.6f);
    const auto listed = [&](std::size_t row) {
        ui.Build(rt);
        const SceneObject& name = main.upgrades.rows[row].item->nameText->Owner();
        return std::any_of(ui.Elements().begin(), ui.Elements().end(),
                           [&](const UiElement& e) { return e.object == &name; });
    };
    EXPECT_TRUE(listed(0));
    EXPECT_FALSE(listed(1));
    const SceneObject& hidden = main.upgrades.rows[1].upgrade->Owner();
    const Rect where = hidden.GetComponent<ScreenRect>()->PixelRect();
    EXPECT_FALSE(ui.ShowsControlAt(hidden, {where.x + where.width / 2, where.y + 5}));

    main.upgrades.scroll->NextPage();
    driver.RunFor(0.6f);
    EXPECT_TRUE(listed(1));
    EXPECT_FALSE(listed(0));
    EXPECT_FALSE(listed(2));
    const Rect now = hidden.GetComponent<ScreenRect>()->PixelRect();
    EXPECT_TRUE(ui.ShowsControlAt(hidden, {now.x + now.width / 2, now.y + now.height / 2}));
}

TEST_P(LayoutTest, TheTouchButtonsStayClearOfTheShipInEveryLane) {
    driver.RunFor(0.5f);
    scene.flow->StartGame();
    driver.RunFor(1.0f);
    WorldView world;
    world.Build(scene, rt.RealTime());
    const auto ship = std::find_if(world.Items().begin(), world.Items().end(),
                                   [](const WorldItem& i) { return i.kind == Thing::Ship; });
    ASSERT_NE(ship, world.Items().end());
    const Size s = GetParam();
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    int buttons = 0;
    for (const Ref<ScreenRect>* ref : {&scene.input->buttton1Rect, &scene.input->buttton2Rect}) {
        const ScreenRect* button = ref->Get();
        if (!button || !button->Owner().ActiveInHierarchy())
            continue;
        ++buttons;
        for (float lane : {-1.0f, 0.0f, 1.0f}) {
            const Rect shipRect = ShipOnScreen(*ship, lane, w, h);
            ASSERT_GT(shipRect.width, 0);
            EXPECT_EQ(Overlap(shipRect, button->PixelRect()), 0)
                << s.name << ": " << button->Owner().Name() << " under the ship in lane " << lane;
        }
    }
    EXPECT_EQ(buttons, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest, ::testing::ValuesIn(kSizes), [](const auto& info) {
    std::string n = info.param.name;
    std::replace_if(
        n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
    return n;
});

} // namespace
} // namespace dl::desktop
